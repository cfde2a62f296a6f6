#pragma once

#include <string>

#include "KivoCoreLib.h"
#include "privileged/records/WriteRecord.h"

namespace CORVANE_KIVO {

// Carries write records to the privileged helper, which applies all records of one request or none. There is one
// batch per process and no lock: only the database class uses it, and that from one thread at a time.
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
    KivoStatus write(const WriteRecords& records);

    // Sends the open batch unless it is empty. It is closed and gone whatever the status.
    KivoStatus closeBatch();

    // Closes the open batch and sends nothing.
    void dropBatch();

private:
    CKivoElevateDBWrapper() = default;

    bool m_isTransaction = false;
    std::string m_transactionJson;  // the waiting records, each followed by ","
};

}  // namespace CORVANE_KIVO
