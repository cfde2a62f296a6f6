# What a maker sets for a build of its own. The values reach the code through the generated KivoSettings.h.

set(KIVO_REQUEST_SALT "e8c6932a0faa608f89c2770061fb8ef0a4c9317ea20db98f78f1ec694cff8d0d" CACHE STRING
    "The 32 bytes, in hexadecimal, that the library and its privileged helper add to the hash of a request")

# Stored hashes can be read only with the values that wrote them, so these two stay for as long as the databases do.
set(KIVO_HASH_KEY "4b7a6a091227c17a307e2a2ec77452ef447d3650471414e8e058a38bdf4869d0" CACHE STRING
    "The AES-256 key, in hexadecimal, of the plug-in hashes in the database")
set(KIVO_HASH_IV "a093f92ba9e801274ceddfd98bbd7d7d" CACHE STRING
    "The 16 bytes, in hexadecimal, of that cipher's initialisation vector")

foreach(setting KIVO_REQUEST_SALT KIVO_HASH_KEY KIVO_HASH_IV)
    string(REGEX REPLACE "[0-9A-Fa-f][0-9A-Fa-f]" "\\\\x\\0" ${setting}_ESCAPED "${${setting}}")
endforeach()

set(KIVO_CLIENT_KEY "kcl" CACHE STRING "The three characters by which the back-end service knows this client")
set(KIVO_BACK_END_ADDRESS "https://extensions.corvane.invalid" CACHE STRING "The base address of the back-end service")
set(KIVO_STAGING_BACK_END_ADDRESS "https://extensions-stage.corvane.invalid" CACHE STRING
    "The same for staging, unless the machine's StageRedirection file names another")
set(KIVO_LUMO_CONFIG_HOST "www.corvane.invalid" CACHE STRING "The web host that publishes the remote configuration")

configure_file(cmake/KivoSettings.h.in generated/KivoSettings.h @ONLY)
