# What tessaron.exe needs beside it on a Windows machine with nothing installed: the Qt
# DLLs, the plugins Qt loads at run time (platform, style, image formats) and the mingw-w64
# runtime. Installed next to the program, so `cmake --install` makes the deployed folder
# and CPack's NSIS installer and zip package the same files.
set(qt_bin ${QT6_INSTALL_PREFIX}/${QT6_INSTALL_BINS})
set(qt_plugins ${QT6_INSTALL_PREFIX}/${QT6_INSTALL_PLUGINS})
install(FILES ${qt_bin}/Qt6Core.dll ${qt_bin}/Qt6Gui.dll ${qt_bin}/Qt6Widgets.dll
              ${qt_bin}/Qt6Network.dll
        DESTINATION .)
install(FILES ${qt_plugins}/platforms/qwindows.dll DESTINATION platforms)
install(FILES ${qt_plugins}/styles/qwindowsvistastyle.dll DESTINATION styles)
# JPEG for Save Object, ICO for the window icon; PNG and BMP are built into Qt.
install(FILES ${qt_plugins}/imageformats/qjpeg.dll ${qt_plugins}/imageformats/qico.dll
        DESTINATION imageformats)
# The compiler's own runtime, wherever this mingw-w64 keeps it, without its debugging
# sections (Debian's libstdc++-6.dll is 23 MB with them, 4 MB without).
if(NOT CMAKE_STRIP)
  message(FATAL_ERROR "no strip for the Windows runtime DLLs (CMAKE_STRIP)")
endif()
foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
                  OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${path}" OR NOT EXISTS "${path}")
    message(FATAL_ERROR "${CMAKE_CXX_COMPILER} does not know where ${dll} is")
  endif()
  get_filename_component(path "${path}" REALPATH)
  set(stripped ${CMAKE_BINARY_DIR}/runtime/${dll})
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/runtime)
  execute_process(COMMAND ${CMAKE_STRIP} --strip-debug ${path} -o ${stripped}
                  RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "${CMAKE_STRIP} could not strip ${path}")
  endif()
  install(FILES ${stripped} DESTINATION .)
endforeach()
