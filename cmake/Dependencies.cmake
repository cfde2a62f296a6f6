# scripts/install-packages names the Debian packages behind these.
find_package(Boost REQUIRED COMPONENTS regex)
find_package(ICU REQUIRED COMPONENTS uc)
find_package(OpenSSL REQUIRED)
find_package(Poco REQUIRED COMPONENTS Foundation XML Data DataSQLite)
find_package(RapidJSON REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(Threads REQUIRED)
find_package(ZLIB REQUIRED)
