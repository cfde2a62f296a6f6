# What a maker sets for a build of its own. The values reach the code through the generated KivoSettings.h.

set(KIVO_REQUEST_SALT "e8c6932a0faa608f89c2770061fb8ef0a4c9317ea20db98f78f1ec694cff8d0d" CACHE STRING
    "The 32 bytes, in hexadecimal, that the library and its privileged helper add to the hash of a request")
string(REGEX REPLACE "[0-9A-Fa-f][0-9A-Fa-f]" "\\\\x\\0" KIVO_REQUEST_SALT_ESCAPED "${KIVO_REQUEST_SALT}")

set(KIVO_CLIENT_KEY "kcl" CACHE STRING "The three characters by which the back-end service knows this client")
set(KIVO_BACK_END_ADDRESS "https://extensions.corvane.invalid" CACHE STRING "The base address of the back-end service")
set(KIVO_STAGING_BACK_END_ADDRESS "https://extensions-stage.corvane.invalid" CACHE STRING
    "The same for staging, unless the machine's StageRedirection file names another")

configure_file(cmake/KivoSettings.h.in generated/KivoSettings.h @ONLY)
