#include "manager/FolderMaking.h"

#include <Poco/File.h>

#include "files/FileOperation.h"
#include "foundation/Log.h"
#include "foundation/ReturnData.h"

namespace CORVANE_KIVO {
namespace {

KivoStatus checkIsFolder(const std::string& path, const char* inTheWay, bool namesPath = true) {
    if (CFileOperation::isDirectory(path) >= 0)
        return kSuccess;
    if (namesPath)
        addReturnData(kReturnSourcePath, path);
    return logAndReturn(kErrFileInPlaceOfFolder, inTheWay, path.c_str());
}

}  // namespace

KivoStatus provideFolder(const std::string& path, const char* notMade, const char* inTheWay, bool namesPath) {
    if (CFileOperation::exist(path) >= 0)
        return checkIsFolder(path, inTheWay, namesPath);
    const auto status = CFileOperation::makeDirectory(path);
    if (status >= 0)
        return status;
    if (namesPath)
        addReturnData(kReturnSourcePath, path);
    return logAndReturn(kErrCreateFolderFailed, notMade, path.c_str(), status);
}

MoroStatus provideOwnFolder(const std::string& path, const char* where, const char* inTheWay,
                            const ExceptionWording& wording) {
    if (CFileOperation::exist(path) >= 0)
        return {checkIsFolder(path, inTheWay)};
    try {
        Poco::File(path).createDirectories();
        return {};
    } catch (...) {
        const auto cause = CaughtException::current().isPoco() ? kErrPocoException : kErrGenericException;
        return {kErrCreateFolderFailed, cause, logException(where, wording)};
    }
}

}  // namespace CORVANE_KIVO
