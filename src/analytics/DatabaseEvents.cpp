/*
 * Turns steps of database creation, validation, migration and repair into events, by two paths.
 * File changes and repairs build their field map here and hand it straight to sendAnalyticsData.
 * The others fill the shared KivoAnalytics builder through builderFor and then call one of its
 * senders. sendDBData resets that builder on its way out, while the two T2E senders leave it
 * filled, so each function sets what its own event needs before it sends.
 */
#include "analytics/DatabaseEvents.h"

#include "analytics/EventFields.h"
#include "analytics/KivoAnalytics.h"
#include "foundation/LibraryContext.h"

namespace CORVANE_KIVO {
namespace {

using namespace fields;

// The first list goes out even where a value is blank; of the result, an empty message and a
// sub-status of 0 are dropped.
void sendFileChange(const char* subtype, const std::string& name, const MoroStatus& result) {
    sendAnalyticsData(with({{kType, "debug"},
                            {kSubtype, subtype},
                            {kSubcategory, analyticsSource()},
                            {kContentName, name},
                            {kSessionGuid, context().m_sessionId}},
                           briefly(result)),
                      false);
}

// The name matters beyond its field: sendDBData and sendT2EMigrationData refuse to send while it
// is empty.
std::shared_ptr<KivoAnalytics> builderFor(const std::string& name, KivoStatus status) {
    auto builder = getAnalyticsInstance();
    builder->setAddonName(name);
    builder->setSessionUuid(context().m_sessionId);
    builder->setStatus(status);
    return builder;
}

std::shared_ptr<KivoAnalytics> builderFor(DbType type, KivoStatus status) {
    auto builder = builderFor(CUtility::getDBTypeString(type), status);
    builder->setAddonVersion("");  // the databases carry no version of their own
    return builder;
}

// The step travels as the event's subtype, and the empty last argument keeps an error description
// out of the event.
void sendPluginCount(DbType type, const char* eventType, const std::string& subcategory, const std::string& step,
                     std::uint64_t count, KivoStatus status) {
    const auto builder = builderFor(type, status);
    builder->setEventValue(kEventVersion);
    builder->setEventCount(std::to_string(count));
    builder->sendDBData(eventType, subcategory, step, "");
}

}  // namespace

void sendPermissionChangeAnalytics(const std::string& name, const MoroStatus& result) {
    sendFileChange("changePermission", name, result);
}

void sendOwnerChangeAnalytics(const std::string& name, const MoroStatus& result) {
    sendFileChange("changeOwner", name, result);
}

void createDBAnalytics(DbType type, const std::string& step, const MoroStatus& result) {
    const auto builder = builderFor(type, result.status);
    builder->setEventValue(kEventVersion);
    builder->sendDBData("createDB", analyticsSource(), step, result.message);
}

void dbValidationAnalytics(DbType type, const std::string& step, KivoStatus status) {
    builderFor(type, status)->sendDBData("validateDB", analyticsSource(), step, "");
}

void recoverHyloAnalytics(DbType type, const std::string& step, std::uint64_t count, KivoStatus status) {
    sendPluginCount(type, "migrateDB", analyticsSource(), step, count, status);
}

// Here the subcategory tells what triggered the migration, where the neighbouring events name who
// runs the set-up.
void migrateHyloPluginAnalytics(DbType type, const std::string& step, MigrationTrigger trigger, std::uint64_t count,
                                KivoStatus status) {
    sendPluginCount(type, "pluginMigration", CUtility::getMigrationTriggerString(trigger), step, count, status);
}

// The name is the plug-in's, not a database's, and the id is set because the debug sender adds it
// to the event.
void migrateT2EPluginDebugAnalytics(KivoStatus status, const std::string& step, const std::string& name,
                                    const std::string& id) {
    const auto builder = builderFor(name, status);
    builder->setAddonId(id);
    builder->sendT2EMigrationDebugData("Debug", kLibrarySource, step);
}

void migrateT2EPluginAnalytics(DbType type, const std::string& step, std::uint64_t size, std::uint64_t count,
                               KivoStatus status) {
    // Picks the overload that takes a name, so the builder's stored version is left alone; the T2E
    // event has no version field.
    const auto builder = builderFor(CUtility::getDBTypeString(type), status);
    builder->setSize(size);
    builder->setEventCount(std::to_string(count));
    builder->sendT2EMigrationData("t2eMigration", kLibrarySource, step);
}

void sendRepairAnalytics(const std::string& step, const std::optional<MoroStatus>& result,
                         std::optional<std::uint64_t> count, bool isAnonymous) {
    // No result means no error fields and no count means no count field, but a count of 0 is sent,
    // as "0", since only empty texts are dropped.
    auto details = result ? briefly(*result) : AnalyticsEvent{};
    if (count)
        details[kCount] = std::to_string(*count);
    sendAnalyticsData(with({{kType, "removeInconsistency"}, {kSubtype, step}}, details), isAnonymous);
}

}  // namespace CORVANE_KIVO
