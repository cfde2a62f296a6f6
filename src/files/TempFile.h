#pragma once

#include <string>
#include <utility>

namespace CORVANE_KIVO {

// Removes a file or a whole folder at the end of the scope, without the helper. A symbolic link stays, and a path
// that is gone by then is left in the return data.
class CTempFile {
public:
    explicit CTempFile(std::string path) : m_path(std::move(path)) {}
    CTempFile(const CTempFile&) = delete;
    CTempFile& operator=(const CTempFile&) = delete;
    ~CTempFile();

    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

}  // namespace CORVANE_KIVO
