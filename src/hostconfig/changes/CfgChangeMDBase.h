#pragma once

#include <string>

#include "foundation/MoroStatus.h"
#include "hostconfig/changes/CfgType.h"
#include "hostconfig/changes/ChangeOwner.h"
#include "hostconfig/changes/HostFiles.h"
#include "hostconfig/changes/HostRecord.h"

namespace Poco::XML {
class Element;
}

namespace CORVANE_KIVO {

// One change to one host file. It is made in the user's copy of that file, for every locale of every product of the
// family that has the file; the file that came with the product is only read. The copies are edited in `files`, which
// writes them once all changes of the call are made. A failure ends the walk, and the copies that were edited before
// it stay so.
class CCfgChangeMDBase {
public:
    explicit CCfgChangeMDBase(CfgType type) : m_cfgType(type) {}
    CCfgChangeMDBase(const CCfgChangeMDBase&) = delete;
    CCfgChangeMDBase& operator=(const CCfgChangeMDBase&) = delete;
    virtual ~CCfgChangeMDBase() = default;

    // The base reads the locale that the change is limited to.
    virtual void parse(const Poco::XML::Element& change);

    // Makes a missing copy first. kErrProductNotFound when the extension supports no product of the family.
    KivoStatus install(const ChangeOwner& owner, HostFiles& files) const;

    // Passes over what has no copy.
    KivoStatus unInstall(const ChangeOwner& owner, HostFiles& files) const;

    // Before a revert, for each change in its order: tells `files` the entries that it names in each copy.
    void nameEntries(const ChangeOwner& owner, HostFiles& files) const;

    // Whether the change can be made, before any file is touched: kErrPathNotFound when the package names a file
    // outside the configuration folder.
    virtual KivoStatus check() const;

    CfgType type() const { return m_cfgType; }

protected:
    virtual HostFile hostFile() const { return hostFileOf(m_cfgType); }

    // `path` is a user's copy that exists, and `entries` its share of the extension's record.
    virtual KivoStatus handleInstallFile(const std::string& path, FileEntries& entries, HostFiles& files) const = 0;
    virtual KivoStatus handleUnInstallFile(const std::string& path, const FileEntries& entries,
                                           HostFiles& files) const = 0;
    virtual void name(HostFiles::Namers& /*namers*/) const {}

    // The base's is the web-design application's.
    virtual std::string getSourceFilePath(const CProduct& product) const;

private:
    Products productsOf(const ChangeOwner& owner) const;
    bool appliesTo(const std::string& locale) const { return m_xmlLang.empty() || m_xmlLang == locale; }
    Result<std::string> getLocaleUserPath(const CProduct& product, const std::string& locale) const;
    Result<std::string> getModifyFilePath(const CProduct& product, const std::string& locale,
                                          const ChangeOwner& owner) const;
    KivoStatus ensureUserCopy(const CProduct& product, const std::string& path) const;
    KivoStatus installFor(const CProduct& product, const std::string& locale, const ChangeOwner& owner,
                          HostFiles& files) const;
    KivoStatus unInstallFor(const CProduct& product, const std::string& locale, const ChangeOwner& owner,
                            HostFiles& files) const;

    const CfgType m_cfgType;
    std::string m_xmlLang;  // empty for every locale
};

}  // namespace CORVANE_KIVO
