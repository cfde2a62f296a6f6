#pragma once

#include <string>

#include "KivoCoreLib.h"
#include "model/ProductData.h"

namespace CORVANE_KIVO {

struct CKivoDisableCallback;
struct CPavoProductInfo;

// What an installed host application and the virtual product have in common.
class CProductBase : public ProductData {
public:
    virtual ~CProductBase() = default;

    virtual KivoStatus saveToDB() const = 0;

    // An unknown token gives kErrTokenNotFound and leaves `value` as it was.
    virtual KivoStatus getTokenValue(const std::string& name, std::string& value) const = 0;

    // Disables the extension and those that require it; kErrCreateExtensionFailed when the handle names none.
    virtual KivoStatus disableExtension(ExtIdDbInfo handle, CKivoDisableCallback& callback, int userId) const = 0;

    // Whether the product is one that the requirement asks for, in a version that it admits.
    virtual bool match(const CPavoProductInfo& requirement) const = 0;

    virtual bool isRunning() const = 0;

    KivoSuiteId getSuite() const { return m_suite; }

    // Makes the product's folders for kept packages: the machine's and, unless the process runs as root, the user's.
    // A name that would lead out of the stores gives kErrInvalidPath.
    KivoStatus createZentuStore();

    std::string m_iconPath;
    std::string m_currentLocale;     // the one installed last; may be empty
    std::string m_systemZentuStore;  // this and the next are empty until they are made
    std::string m_userZentuStore;

protected:
    CProductBase() = default;
    CProductBase(const CProductBase&) = default;
    CProductBase& operator=(const CProductBase&) = default;

    // The body of disableExtension; `className` is for the log.
    static KivoStatus disableAs(const char* className, ExtIdDbInfo handle, CKivoDisableCallback& callback, int userId);

private:
    KivoStatus createSystemZentuStore();
    KivoStatus createUserZentuStore();
};

}  // namespace CORVANE_KIVO
