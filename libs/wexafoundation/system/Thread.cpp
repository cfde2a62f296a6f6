#include "wexafoundation/system/Thread.h"

#include "platform/Kernel.h"
#include "platform/System.h"
#include "wexafoundation/system/Posix.h"

namespace wexafoundation::IWexaThread {

bool IsMain() {
    return platform::isMainThread();
}

void Sleep(double seconds) {
    platform::sleep(Posix::Duration(seconds));
}

}  // namespace wexafoundation::IWexaThread
