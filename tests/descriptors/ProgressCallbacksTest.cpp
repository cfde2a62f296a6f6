#include <gmock/gmock.h>

#include "descriptors/ProgressCallbacks.h"

namespace CORVANE_KIVO {
namespace {

using testing::ElementsAre;
using testing::Pair;
using Reports = std::vector<std::pair<KivoUpdateProgressEvent, int>>;

void record(void* reports, KivoUpdateProgressEvent event, int percent) {
    static_cast<Reports*>(reports)->emplace_back(event, percent);
}

TEST(ProgressCallbacksTest, EachReportsItsOwnEventThroughACopyOrNotAtAll) {
    Reports reports;
    KivoDisableExtensionCallback hostsDisable{&reports, record, nullptr};
    const KivoRemoveExtensionCallback hostsRemove{&reports, record, nullptr};

    CKivoDisableCallback disable(&hostsDisable);
    hostsDisable.progress = nullptr;
    disable.updateProgress(-1);
    disable.setDisableCallback(&hostsDisable);
    disable.updateProgress(1);

    CKivoUninstallCallback uninstall;
    uninstall.updateProgress(2);
    uninstall.setUninstallCallback(&hostsRemove);
    uninstall.updateProgress(55);
    uninstall.setUninstallCallback(nullptr);
    uninstall.updateProgress(3);

    EXPECT_THAT(reports,
                ElementsAre(Pair(KivoUpdateProgressEvent::Disable, -1), Pair(KivoUpdateProgressEvent::Remove, 55)));
}

}  // namespace
}  // namespace CORVANE_KIVO
