#pragma once

#include "foundation/MoroStatus.h"

namespace CORVANE_KIVO {

// Makes and opens the databases and gives a new one its first rows. Its steps are reported to the host as events.
class DatabaseSetUp {
public:
    // Opens the system database and, unless the process runs as root, the user's, and selects the user's if that is
    // open. Only the custom hook creates the system database; for anyone else a missing one is kErrSystemDBMissing.
    MoroStatus initDatabase();

    // Makes and opens the user's database after a start-up as root.
    static KivoStatus createUserDBAndSession();

    // Puts a new virtual product into the catalogue.
    static KivoStatus createVirtualProduct();

    // For a system database whose tables root has just made.
    static KivoStatus insertDataIntoEmptyDB();

    // The machine's set-up, once the catalogue holds the installed products: what a set-up that was ended part-way
    // did not store of them, their rows and file types, is stored now, so that a repeat leaves what a whole one does.
    static KivoStatus completeProductRows();

    // Finds out who owns the system database's file.
    KivoStatus setIsDBOwnerRoot();

    bool m_isDBOwnerRoot = false;

    // The file is new, so the plug-ins that lie in the hosts' folders have no records yet.
    bool m_scanFoldersForSystemDB = false;
    bool m_scanFoldersForUserDB = false;

private:
    MoroStatus createDBFile();
    MoroStatus createSystemDbFile();
};

}  // namespace CORVANE_KIVO
