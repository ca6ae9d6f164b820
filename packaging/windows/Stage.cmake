# Stages the installer's files (packaging/windows/CMakeLists.txt has the layout), run by the
# target "setup" as `cmake -D STAGE=... -D BUILD=... -D GUIDES=... -D DATA=... -D SETTINGS=...
# -D STRIP=... -P Stage.cmake`.
foreach(guide IN LISTS GUIDES)
  if(NOT EXISTS "${guide}")
    message(FATAL_ERROR "The user guide ${guide} is missing: build the default preset first "
                        "(the guides are made on Linux; scripts/test builds it).")
  endif()
endforeach()

execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD}" --prefix "${STAGE}/program"
                        --component program --strip
                RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "Staging the program folder in ${STAGE}/program failed")
endif()
# The SDK's DLLs keep their symbols (the install strips only what this build links): strip them
# here, which takes the runtime from about 60 to 20 MB.
file(GLOB_RECURSE dlls "${STAGE}/program/*.dll")
foreach(dll IN LISTS dlls)
  execute_process(COMMAND "${STRIP}" --strip-unneeded "${dll}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "Stripping ${dll} failed")
  endif()
endforeach()
file(COPY "${SETTINGS}" "${DATA}/data/HB_data1.dat" DESTINATION "${STAGE}/data")

# The uninstaller removes exactly these files, then the folders they leave empty (deepest first).
file(GLOB_RECURSE files RELATIVE "${STAGE}/program" "${STAGE}/program/*")
list(SORT files)
set(lines "; Made by Stage.cmake: the files setup installs in the program folder.\n")
set(folders)
foreach(file IN LISTS files)
  string(REPLACE "/" "\\" windows_path "${file}")
  string(APPEND lines "Delete \"$INSTDIR\\${windows_path}\"\n")
  get_filename_component(folder "${file}" DIRECTORY)
  if(folder)
    list(APPEND folders "${folder}")
  endif()
endforeach()
list(REMOVE_DUPLICATES folders)
list(SORT folders ORDER DESCENDING)
foreach(folder IN LISTS folders)
  string(REPLACE "/" "\\" windows_path "${folder}")
  string(APPEND lines "RMDir \"$INSTDIR\\${windows_path}\"\n")
endforeach()
file(WRITE "${STAGE}/installed-files.nsh" "${lines}")
