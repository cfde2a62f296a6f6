#pragma once

#include "privileged/ElevateClient.h"
#include "support/ContextTest.h"
#include "support/HelperLauncher.h"

namespace support {

// A started context whose helper client launches the real stand-in helper on first need. Run by root, work inside
// runAs(ann, ...) is refused in root's folders and goes to a helper that is root, which records what it places for ann
// in the machine's system database: that is there, empty. Run by anyone else, the helper has that user's id and serves
// what is sent to it, such as batches for the system database.
class HelperTest : public ContextTest {
protected:
    HelperTest() {
        client().setCallBack(HelperLauncher::launch);
        writeFile(CORVANE_KIVO::context().m_systemDBFilePath, "", 0644);
    }
    ~HelperTest() override { CORVANE_KIVO::CKivoElevateClient::terminate(); }

    static CORVANE_KIVO::CKivoElevateClient& client() { return CORVANE_KIVO::CKivoElevateClient::getInstance(); }

    HelperLauncher launcher;
};

}  // namespace support
