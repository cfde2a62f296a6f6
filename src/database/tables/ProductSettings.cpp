// What the remote configuration says of each product: its tokens, and where it takes files that are no Tarn packages.
#include "database/Frame.h"
#include "database/KivoDBWrapper.h"
#include "foundation/Log.h"
#include "privileged/records/SystemRecords.h"

namespace CORVANE_KIVO {
namespace {

using Tokens = std::map<std::string, std::string>;

Tokens selectTokens(sql::Session& session, int prodId) {
    Tokens tokens;
    for (auto& [name, value] : session.selectRows<std::string, std::string>(
             "SELECT KeyName,KeyValue FROM Tb_LumoConfig WHERE ProdID=?", {prodId}))
        tokens.emplace(std::move(name), std::move(value));
    return tokens;
}

WriteRecords recordsOfTokens(sql::Session& session, int prodId, const Tokens& tokens) {
    const auto stored = selectTokens(session, prodId);
    WriteRecords records;
    for (const auto& [name, value] : tokens)
        records.push_back(CLumoConfig::row(prodId, name, value, insertOrUpdate(stored.contains(name))));
    return records;
}

void storeTokens(sql::Session& session, int prodId, const Tokens& tokens) {
    std::vector<sql::Values> rows;
    for (const auto& [name, value] : tokens)
        rows.push_back({prodId, name, value});
    session.executeForEach("INSERT INTO Tb_LumoConfig(ProdID,KeyName,KeyValue) VALUES(?,?,?) "
                           "ON CONFLICT(ProdID,KeyName) DO UPDATE SET KeyValue=excluded.KeyValue",
                           rows);
}

WriteRecords recordsOfFileTypes(sql::Session& session, const NonTarnFileTypes& fileTypes) {
    WriteRecords records;
    for (const auto& [type, takers] : fileTypes) {
        logTrace("File type, %s", type.c_str());
        for (const auto& [prodId, prodName, destination] : takers) {
            logTrace("ProdID type, %d", prodId);
            const int stored =
                session.count("SELECT COUNT(*) FROM Tb_NonTarnFileType WHERE ProdID=? AND Type=?", {prodId, type});
            logTrace("CKivoDBWrapper::saveNonTarnFileType, exist %d", stored);
            records.push_back(
                CNonTarnFileType::row(prodId, type, destination, prodName, "", insertOrUpdate(stored > 0)));
        }
    }
    return records;
}

void storeFileTypes(sql::Session& session, const NonTarnFileTypes& fileTypes) {
    std::vector<sql::Values> rows;
    for (const auto& [type, takers] : fileTypes) {
        for (const auto& [prodId, prodName, destination] : takers)
            rows.push_back({type, prodId, destination, prodName});
    }
    session.executeForEach(
        "INSERT INTO Tb_NonTarnFileType(Type,ProdID,Destination,ProdName) VALUES(?,?,?,?) "
        "ON CONFLICT(Type,ProdID) DO UPDATE SET Destination=excluded.Destination,ProdName=excluded.ProdName",
        rows);
}

}  // namespace

KivoStatus CKivoDBWrapper::writeProductTokensToDB(int prodId, const Tokens& tokens) {
    logTrace("CKivoDBWrapper::writeProductTokensToDB");
    if (!m_systemSession)
        return kErrDBNoSession;
    return writeSystem(
        sql::Step("writeProductTokensToDB").withWording(sql::kSpacedWording),
        [&] { return recordsOfTokens(*m_systemSession, prodId, tokens); },
        [&](sql::Session& session) { storeTokens(session, prodId, tokens); });
}

KivoStatus CKivoDBWrapper::readProductTokenFromDB(int prodId, Tokens& tokens) const {
    return readSystem("readProductTokenFromDB", [&](sql::Session& session) { tokens = selectTokens(session, prodId); });
}

KivoStatus CKivoDBWrapper::saveNonTarnFileType(const NonTarnFileTypes& fileTypes) {
    logTrace("CKivoDBWrapper::saveNonTarnFileType");
    if (!m_systemSession)
        return kErrDBNoSession;
    return writeSystem(
        sql::Step("saveNonTarnFileType").withWording(sql::kSpacedWording),
        [&] { return recordsOfFileTypes(*m_systemSession, fileTypes); },
        [&](sql::Session& session) { storeFileTypes(session, fileTypes); });
}

KivoStatus CKivoDBWrapper::readNonTarnFileType(NonTarnFileTypes& fileTypes) const {
    return readSystem("readNonTarnFileType", [&](sql::Session& session) {
        const auto rows = session.selectRows<std::string, int, std::string, std::string>(
            "SELECT Type,ProdID,ProdName,Destination FROM Tb_NonTarnFileType");
        fileTypes.clear();
        for (const auto& [type, prodId, prodName, destination] : rows)
            fileTypes[type].push_back({prodId, prodName, destination});
    });
}

}  // namespace CORVANE_KIVO
