# The Windows packages of the deployed folder (cmake/WindowsDeploy.cmake):
#   cd <build> && cpack           tessaron-<version>-win64.exe (NSIS) and .zip
# The installer puts the folder into Program Files\Tessaron, a "Tessaron" shortcut into the
# Start menu and an uninstaller into Add/Remove Programs; the zip is the same folder to
# unpack and run anywhere. scripts/windows-package-check tries both under Wine.
# Included before the common CPACK_* settings and include(CPack) at the top level.
#
# The values below are NSIS script as it is: CPack writes them into its config escaped.
set(CPACK_VERBATIM_VARIABLES ON)
set(CPACK_GENERATOR NSIS ZIP)
set(CPACK_PACKAGE_FILE_NAME tessaron-${PROJECT_VERSION}-win64)
set(CPACK_PACKAGE_VENDOR Tessaron)
set(CPACK_PACKAGE_INSTALL_DIRECTORY Tessaron)
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY Tessaron)

# A 64-bit installer: Program Files rather than Program Files (x86), the registry's own
# view rather than WOW6432Node, and it runs where only 64-bit programs do (wine64).
set(CPACK_NSIS_DEFINES "Target amd64-unicode")
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
set(CPACK_NSIS_PACKAGE_NAME Tessaron)
set(CPACK_NSIS_DISPLAY_NAME Tessaron)
set(CPACK_NSIS_MENU_LINKS tessaron.exe Tessaron)
set(CPACK_NSIS_INSTALLED_ICON_NAME tessaron.exe)
set(CPACK_NSIS_MUI_ICON ${PROJECT_SOURCE_DIR}/resources/tessaron.ico)
set(CPACK_NSIS_MUI_UNIICON ${PROJECT_SOURCE_DIR}/resources/tessaron.ico)
set(CPACK_NSIS_MANIFEST_DPI_AWARE ON)
# A new version replaces the installed one rather than landing on top of it.
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
# CPack's uninstaller removes Software\Tessaron\Tessaron (where the install and Start-menu
# folders are kept) but leaves its parent, empty; this hook runs after that removal.
set(CPACK_NSIS_DELETE_ICONS_EXTRA [[DeleteRegKey /ifempty SHCTX "Software\Tessaron"]])

# The top level's CPACK_PACKAGING_INSTALL_PREFIX (/usr) is the Debian package's; these
# packages hold the folder itself. cpack reads this file as each generator starts.
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/WindowsPackageGenerators.cmake)
