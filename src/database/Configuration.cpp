#include "database/Frame.h"
#include "database/KivoDBWrapper.h"

namespace CORVANE_KIVO {

KivoStatus CKivoDBWrapper::getLumoConfigVersion(std::string& version) const {
    return readSystem("getLumoConfigVersion", [&](sql::Session& session) {
        session.selectOne("SELECT ParamValue FROM Tb_ConfigParam Where ParamName=?", {"lumoconfigversion"}, version);
    });
}

}  // namespace CORVANE_KIVO
