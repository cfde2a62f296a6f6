// The host files that one install or revert of an extension's changes edits. Each is read when the first change needs
// it, edited in memory by every change, and written once at the end, so that many changes to one file cost one reading
// and one writing of it, and a time that grows with their number.
#pragma once

#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/MoroStatus.h"
#include "hostconfig/changes/XmlTree.h"

namespace CORVANE_KIVO {

// Logs that the file is missing, puts its path into the return data, and gives kErrPathNotFound.
KivoStatus reportMissingFile(const std::string& path);

class HostFiles {
public:
    // An XML file. Its tree and index serve every change of the call.
    struct Xml {
        xml::Document document;
        std::unique_ptr<xml::Tree> tree;
        std::unique_ptr<xml::Index> index;
        bool isDialect = false;
        std::string before;  // the digest of the text that it would be written as when read
    };

    // A text file of one entry a line.
    struct Line {
        std::string text;
        std::string ending = "\n";  // only the last line may have none
    };
    struct Lines {
        // What an editor of such files keeps of one for the call, such as its entries by their fields.
        struct Index {
            Index() = default;
            Index(const Index&) = delete;
            Index& operator=(const Index&) = delete;
            virtual ~Index() = default;
        };

        std::string mark;  // the byte-order mark it began with
        std::list<Line> lines;
        std::vector<std::string> before;
        std::unique_ptr<Index> index;
    };

    HostFiles() = default;
    HostFiles(const HostFiles&) = delete;
    HostFiles& operator=(const HostFiles&) = delete;

    // The file, read at the first call; kErrPathNotFound, with its log line and return data, when there is none. A
    // Poco::Exception from reading or parsing it passes through, and it is then not open.
    Result<Xml*> xml(const std::string& path, const std::string& key, bool isDialect);

    // A read that fails gives its status with the path in the return data.
    Result<Lines*> lines(const std::string& path);

    bool isOpen(const std::string& path) const { return m_files.contains(path); }

    // By their keys, what first names each entry of a file in the changes of the call: the one that added it, when
    // several name it, and so the one that may take it out again.
    using Namers = xml::Namers;
    Namers& namers(const std::string& path) { return m_namers[path]; }

    // An edit changed the file. For a change that keeps no record it is written even when its text stays the same.
    // `writeFailure` takes the place of a failed write's own status.
    void edited(const std::string& path, bool isRecorded, std::optional<KivoStatus> writeFailure = std::nullopt);

    // An edit failed midway: the file is not written.
    void spoilt(const std::string& path);

    // Writes each file that an edit changed, once, in the order they were opened. The first failure is the result;
    // the files after it are still written. A test may stop the process after the n-th file written, at the point
    // `point` followed by n.
    KivoStatus finish(const std::string& point = {});

private:
    struct File {
        std::unique_ptr<Xml> xml;
        std::unique_ptr<Lines> lines;
        bool isEdited = false;
        bool isWrittenAnyway = false;
        bool isSpoilt = false;
        std::optional<KivoStatus> writeFailure;
    };

    KivoStatus write(const std::string& path, File& file, bool& isWritten) const;

    std::map<std::string, File> m_files;
    std::vector<std::string> m_order;
    std::unordered_map<std::string, Namers> m_namers;
};

}  // namespace CORVANE_KIVO
