# What a maker sets for a build of its own. The values reach the code through the generated KivoSettings.h.

configure_file(cmake/KivoSettings.h.in generated/KivoSettings.h @ONLY)
