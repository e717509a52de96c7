# Run by cpack once the packages are made. CPack gives a package with a
# shared library anywhere below /usr/lib maintainer scripts that do nothing
# but run ldconfig. The viewer's libraries are private (lib/kel, found by
# RUNPATH, never in the linker's cache) and dpkg triggers ldconfig itself
# where it is needed, so such scripts go again.
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  if(NOT deb MATCHES "[.]deb$")
    continue()
  endif()
  set(root "${deb}.unpacked")
  file(REMOVE_RECURSE "${root}")
  execute_process(COMMAND dpkg-deb -R "${deb}" "${root}" COMMAND_ERROR_IS_FATAL ANY)
  set(changed FALSE)
  foreach(script postinst postrm)
    set(path "${root}/DEBIAN/${script}")
    if(EXISTS "${path}")
      file(READ "${path}" text)
      string(REGEX REPLACE "[ \t\n]" "" squeezed "${text}")
      if(squeezed MATCHES [[^#!/bin/shset-eif\["\$1"="(configure|remove)"\];thenldconfigfi$]])
        file(REMOVE "${path}")
        set(changed TRUE)
      endif()
    endif()
  endforeach()
  if(changed)
    execute_process(COMMAND dpkg-deb --root-owner-group --build "${root}" "${deb}"
                    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  endif()
  file(REMOVE_RECURSE "${root}")
endforeach()
