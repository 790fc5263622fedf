# quillmar_program_command(OUT TARGET): a program of the build as a command
# that a test script can run: the program itself, or in a cross build a
# generated script that runs it under the emulator (Wine for the Windows DLL).
function(quillmar_program_command out target)
  if(CMAKE_CROSSCOMPILING AND CMAKE_CROSSCOMPILING_EMULATOR)
    list(JOIN CMAKE_CROSSCOMPILING_EMULATOR "\" \"" emulator)
    set(script ${CMAKE_CURRENT_BINARY_DIR}/run-${target}.sh)
    file(GENERATE OUTPUT ${script} CONTENT "#!/bin/sh\nexec \"${emulator}\" \"$<TARGET_FILE:${target}>\" \"$@\"\n"
         FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    set(${out} ${script} PARENT_SCOPE)
  else()
    set(${out} $<TARGET_FILE:${target}> PARENT_SCOPE)
  endif()
endfunction()
