#pragma once

#include <functional>
#include <string>

#include "KivoCoreLib.h"
#include "privileged/records/WriteRecord.h"

namespace CORVANE_KIVO {

// Carries write records to the privileged helper, which applies all records of one request or none. A large batch goes
// in parts where the helper takes it so, all applied in one transaction that the last part commits: the records are
// then never all held at once. There is one batch per process and no lock: only the database class uses it, and that
// from one thread at a time.
class CKivoElevateDBWrapper {
public:
    static CKivoElevateDBWrapper& getInstance();

    // Drops an open batch.
    static void terminate();

    // Sends a JSON array of records for the system database, and returns the helper client's status.
    static KivoStatus LaunchElevateProcess(const std::string& query);

    bool isTransaction() const { return m_isTransaction; }

    // Batches do not nest, since ids are predicted from what the file holds: a second opening joins the open batch,
    // and the first closing sends it.
    void openBatch();

    // Adds the records to the open batch or, when none is open, sends them at once; an empty list sends nothing. A
    // writer hands over all its records in one call, as its last step, so that a failed one leaves nothing behind.
    // Records that have waited long enough go as a part, and a part that fails fails the batch.
    KivoStatus write(const WriteRecords& records);

    // The same for records that `produce` hands to its sink one by one. Where some of them have gone in a part when it
    // throws, the batch fails: none of it may be applied without the rest of the writer's records.
    KivoStatus writeEach(const std::function<void(const RecordSink&)>& produce);

    // Sends the open batch unless it is empty. It is closed and gone whatever the status.
    KivoStatus closeBatch();

    // Closes the open batch and sends nothing; the helper drops what parts of it applied.
    void dropBatch();

private:
    CKivoElevateDBWrapper() = default;

    KivoStatus sendPart(bool isLast);
    // Sends the waiting records as a part once they are enough, where the helper takes batches in parts.
    KivoStatus sendPartIfDue();

    bool m_isTransaction = false;
    std::string m_transactionJson;  // the waiting records, each followed by ","
    std::string m_batchId;          // of the open batch, once a part of it has gone
    int m_partsSent = 0;
    bool m_isWhole = false;           // where the helper refused the batch's first part, it goes whole
    KivoStatus m_failure = kSuccess;  // of a part, which fails the open batch
};

}  // namespace CORVANE_KIVO
