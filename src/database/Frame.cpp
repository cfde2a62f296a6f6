/*
 * Runs database work so that no exception reaches the caller: one shared catch block turns it into
 * a log line, optional return data and kErrDBException. Direct work needs a session and may be
 * wrapped in a transaction, while records for the helper need none here. Yes-or-no questions have
 * their own catch, which gives the caller's fallback.
 */
#include "database/Frame.h"

#include <Poco/Data/SQLite/SQLiteException.h>

#include "foundation/Exceptions.h"
#include "foundation/Log.h"
#include "foundation/ReturnData.h"
#include "privileged/records/ElevateDBWrapper.h"

namespace CORVANE_KIVO::sql {
namespace {

KivoStatus catching(const Step& step, const char* roadWording, const std::function<KivoStatus()>& body) {
    try {
        return body();
    } catch (...) {
        const auto caught = CaughtException::current();
        auto wording = step.hasSmallError ? kSmallErrorWording : kCapitalErrorWording;
        // A wording set on the step wins over that of the road; other exceptions keep the default.
        if (isSQLiteException())
            wording.poco = step.sqliteWording ? step.sqliteWording : roadWording;
        logError("%s", caught.message('"' + std::string(step.name) + step.suffix + '"', wording).c_str());
        if ((step.returnData == Step::ReturnData::Poco && caught.isPoco()) ||
            (step.returnData == Step::ReturnData::SQLite && isSQLiteException()))
            addReturnData(kReturnDatabaseError, caught.text);
        return kErrDBException;
    }
}

}  // namespace

KivoStatus run(const Step& step, Session* session, const Work& work) {
    if (!session)
        return kErrDBNoSession;
    return catching(step, kReaderWording, [&] { return work(*session); });
}

KivoStatus runInTransaction(const Step& step, Session* session, const Work& work) {
    if (!session)
        return kErrDBNoSession;
    // The transaction sits inside the catch, so an exception passes through transact() before it
    // becomes a status.
    return catching(step, kWriterWording, [&] { return session->transact([&] { return work(*session); }); });
}

KivoStatus Records::send() const {
    auto& batch = CKivoElevateDBWrapper::getInstance();
    // The chosen constructor sets just one of the two functions; an empty m_make means a stream.
    return m_make ? batch.write(m_make()) : batch.writeEach(m_stream);
}

KivoStatus queue(const Step& step, const Records& records) {
    return catching(step, kWriterWording, [&] { return records.send(); });
}

bool ask(const char* wording, Session* session, bool onFailure, const std::function<bool(Session&)>& question) {
    try {
        return session ? question(*session) : onFailure;
    } catch (...) {
        logError("Failed in function %s%s", wording, CaughtException::current().text.c_str());
        return onFailure;
    }
}

bool isSQLiteException() {
    try {
        // Rethrows the exception in flight to test its type; with none in flight this would end
        // the process.
        throw;
    } catch (const Poco::Data::SQLite::SQLiteException&) {
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace CORVANE_KIVO::sql
