#include "privileged/records/ElevateDBWrapper.h"

#include <utility>

#include <Poco/UUIDGenerator.h>

#include "brindle/JsonEncode.h"
#include "foundation/LibraryContext.h"
#include "foundation/Log.h"
#include "privileged/ElevateClient.h"

namespace CORVANE_KIVO {
namespace {

// Turns at least one record, each followed by ",", into an array.
std::string asArray(std::string records) {
    records.back() = ']';
    return '[' + std::move(records);
}

}  // namespace

CKivoElevateDBWrapper& CKivoElevateDBWrapper::getInstance() {
    static CKivoElevateDBWrapper instance;
    return instance;
}

void CKivoElevateDBWrapper::terminate() {
    getInstance().dropBatch();
}

// The batch's id lets the helper know a batch that it committed before the connection broke, when the client sends it
// again; a helper that knows no ids passes over it.
KivoStatus CKivoElevateDBWrapper::LaunchElevateProcess(const std::string& query) {
    const auto path = brindle::serialize::JsonEncode(context().m_systemDBFilePath);
    const auto batchId = Poco::UUIDGenerator::defaultGenerator().createRandom().toString();
    return CKivoElevateClient::getInstance().writeToSystemDB(R"({"BatchID":")" + batchId + R"(","ExtensionDBPath":)" +
                                                             path + R"(,"Query":)" + query + '}');
}

void CKivoElevateDBWrapper::openBatch() {
    if (!std::exchange(m_isTransaction, true))
        logTrace("CKivoDBWrapper::beginTransactionOnSystemDB, Transaction on system begins for Tezu");
}

KivoStatus CKivoElevateDBWrapper::write(const WriteRecords& records) {
    std::string text;
    for (const auto& record : records)
        text.append(record.getJsonString()).push_back(',');

    if (!m_isTransaction && !text.empty())
        return LaunchElevateProcess(asArray(std::move(text)));
    m_transactionJson += text;
    return kSuccess;
}

KivoStatus CKivoElevateDBWrapper::closeBatch() {
    if (!std::exchange(m_isTransaction, false))
        return kSuccess;
    logTrace("CKivoDBWrapper::endTransactionOnSystemDB, Transaction on system ends in Tezu");
    if (m_transactionJson.empty())
        return kSuccess;

    const auto status = LaunchElevateProcess(asArray(std::exchange(m_transactionJson, {})));
    logDebug(status == kSuccess ? "System Transaction successfull" : "System Transaction failed");
    return status;
}

void CKivoElevateDBWrapper::dropBatch() {
    m_isTransaction = false;
    m_transactionJson.clear();
    m_transactionJson.shrink_to_fit();
}

}  // namespace CORVANE_KIVO
