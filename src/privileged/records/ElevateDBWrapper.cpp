#include "privileged/records/ElevateDBWrapper.h"

#include <algorithm>
#include <utility>

#include <Poco/UUIDGenerator.h>

#include "brindle/JsonEncode.h"
#include "foundation/LibraryContext.h"
#include "foundation/Log.h"
#include "platform/System.h"
#include "privileged/ElevateClient.h"

namespace CORVANE_KIVO {
namespace {

// Turns at least one record, each followed by ",", into an array.
std::string asArray(std::string records) {
    if (records.empty())
        return "[]";
    records.back() = ']';
    return '[' + std::move(records);
}

// Records that wait for so long go to a helper that takes them as a part of their batch.
constexpr size_t kPartBytes = 256 << 10;

std::string newBatchId() {
    return Poco::UUIDGenerator::defaultGenerator().createRandom().toString();
}

// The batch's id lets the helper know a batch that it committed before the connection broke, when the client sends it
// again; a helper that knows no ids passes over it.
std::string envelopeOf(const std::string& batchId, const std::string& query) {
    const auto path = brindle::serialize::JsonEncode(context().m_systemDBFilePath);
    return R"({"BatchID":")" + batchId + R"(","ExtensionDBPath":)" + path + R"(,"Query":)" + query + '}';
}

}  // namespace

CKivoElevateDBWrapper& CKivoElevateDBWrapper::getInstance() {
    static CKivoElevateDBWrapper instance;
    return instance;
}

void CKivoElevateDBWrapper::terminate() {
    getInstance().dropBatch();
}

KivoStatus CKivoElevateDBWrapper::LaunchElevateProcess(const std::string& query) {
    return CKivoElevateClient::getInstance().writeToSystemDB(envelopeOf(newBatchId(), query));
}

void CKivoElevateDBWrapper::openBatch() {
    if (!std::exchange(m_isTransaction, true))
        logTrace("CKivoDBWrapper::beginTransactionOnSystemDB, Transaction on system begins for Tezu");
}

KivoStatus CKivoElevateDBWrapper::write(const WriteRecords& records) {
    // In a batch they join the waiting records one by one, so that a long list goes in parts like any other.
    if (m_isTransaction)
        return writeEach([&](const RecordSink& add) { std::ranges::for_each(records, add); });
    std::string text;
    for (const auto& record : records)
        text.append(record.getJsonString()).push_back(',');
    return text.empty() ? kSuccess : LaunchElevateProcess(asArray(std::move(text)));
}

KivoStatus CKivoElevateDBWrapper::writeEach(const std::function<void(const RecordSink&)>& produce) {
    if (!m_isTransaction) {
        WriteRecords records;
        produce([&](const CWriteRecord& record) { records.push_back(record); });
        return write(records);
    }
    if (m_failure < 0)
        return m_failure;
    const auto kept = m_transactionJson.size();
    const auto partsBefore = m_partsSent;
    try {
        produce([&](const CWriteRecord& record) {
            if (m_failure < 0)
                return;
            m_transactionJson.append(record.getJsonString()).push_back(',');
            sendPartIfDue();
        });
    } catch (...) {
        if (m_partsSent == partsBefore)
            m_transactionJson.resize(kept);
        else
            m_failure = kErrHelperDBWriteFailed;
        throw;
    }
    return m_failure;
}

KivoStatus CKivoElevateDBWrapper::sendPartIfDue() {
    if (m_isWhole || m_transactionJson.size() < kPartBytes || !CKivoElevateClient::getInstance().takesBatchesInParts())
        return kSuccess;
    return sendPart(false);
}

KivoStatus CKivoElevateDBWrapper::sendPart(bool isLast) {
    if (m_batchId.empty())
        m_batchId = newBatchId();
    auto& client = CKivoElevateClient::getInstance();
    auto records = std::exchange(m_transactionJson, {});
    const auto status = client.writePartToSystemDB(envelopeOf(m_batchId, asArray(records)), m_partsSent, isLast);
    // A first part that was refused applied nothing. A helper may name the call and pass it on to one that does not
    // serve it, so the batch waits to go whole, which tells whether the call failed or the records.
    if (status < 0 && m_partsSent == 0 && client.answersAfterRefusal()) {
        logWarning("CKivoElevateDBWrapper: the first part of a batch failed, the batch goes whole");
        m_transactionJson = std::move(records);
        m_isWhole = true;
        return kSuccess;
    }
    ++m_partsSent;
    m_failure = status;
    if (status >= 0 && !isLast)
        platform::checkpoint("records-part-sent");
    return status;
}

KivoStatus CKivoElevateDBWrapper::closeBatch() {
    if (!std::exchange(m_isTransaction, false))
        return kSuccess;
    logTrace("CKivoDBWrapper::endTransactionOnSystemDB, Transaction on system ends in Tezu");
    KivoStatus status = kSuccess;
    if (m_partsSent > 0)
        status = m_failure < 0 ? m_failure : sendPart(true);
    else if (!m_transactionJson.empty())
        status = LaunchElevateProcess(asArray(std::exchange(m_transactionJson, {})));
    else
        return kSuccess;
    if (m_isWhole && status == kSuccess) {
        logWarning("CKivoElevateDBWrapper: the helper took whole the batch whose part it refused");
        CKivoElevateClient::getInstance().noteBatchesInPartsUnserved();
    }
    logDebug(status == kSuccess ? "System Transaction successfull" : "System Transaction failed");
    m_isTransaction = status < 0;
    dropBatch();
    return status;
}

void CKivoElevateDBWrapper::dropBatch() {
    // Whatever failed, on either side, the helper may still hold what the earlier parts applied, and with it the
    // database's lock; one that holds nothing of the batch answers the abort all the same.
    if (m_partsSent > 0 && m_isTransaction)
        CKivoElevateClient::getInstance().abortPartsOfSystemDB(envelopeOf(m_batchId, "[]"));
    m_isTransaction = false;
    m_transactionJson.clear();
    m_transactionJson.shrink_to_fit();
    m_batchId.clear();
    m_partsSent = 0;
    m_isWhole = false;
    m_failure = kSuccess;
}

}  // namespace CORVANE_KIVO
