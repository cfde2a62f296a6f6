// Events about the databases and their migrations. They belong to the context's session, and all but the first two
// go through the shared builder.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "foundation/MoroStatus.h"

namespace CORVANE_KIVO {

void sendPermissionChangeAnalytics(const std::string& name, const MoroStatus& result);
void sendOwnerChangeAnalytics(const std::string& name, const MoroStatus& result);

void createDBAnalytics(DbType type, const std::string& step, const MoroStatus& result);
void dbValidationAnalytics(DbType type, const std::string& step, KivoStatus status);
void recoverHyloAnalytics(DbType type, const std::string& step, std::uint64_t count, KivoStatus status);
void migrateHyloPluginAnalytics(DbType type, const std::string& step, MigrationTrigger trigger, std::uint64_t count,
                                KivoStatus status);

void migrateT2EPluginDebugAnalytics(KivoStatus status, const std::string& step, const std::string& name,
                                    const std::string& id);
void migrateT2EPluginAnalytics(DbType type, const std::string& step, std::uint64_t size, std::uint64_t count,
                               KivoStatus status);

// A step of the repair of duplicate records. It belongs to no session and is made of its arguments alone.
void sendRepairAnalytics(const std::string& step, const std::optional<MoroStatus>& result,
                         std::optional<std::uint64_t> count, bool isAnonymous);

}  // namespace CORVANE_KIVO
