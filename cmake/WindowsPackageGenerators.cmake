# Read by cpack (CPACK_PROJECT_CONFIG_FILE, cmake/WindowsPackage.cmake) as each generator
# starts: the installer and the zip hold the deployed folder at their root, byte for byte.
set(CPACK_PACKAGING_INSTALL_PREFIX "")
# Stripping stamps a PE file with the time (Release builds link without symbols anyway).
set(CPACK_STRIP_FILES OFF)
