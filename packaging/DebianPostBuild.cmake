# Run by cpack once the packages are made, to mend two things CPack does not
# do as Debian's own tools would:
# - A package with a shared library anywhere below /usr/lib gets maintainer
#   scripts that do nothing but run ldconfig. The viewer's libraries are
#   private (lib/kel, found by RUNPATH, never in the linker's cache) and dpkg
#   triggers ldconfig itself where it is needed, so such scripts go again.
# - A -dbgsym package's md5sums name the files by their path in CPack's
#   staging folder, its files are executable, and it has no copyright file:
#   the sums are made again for the paths in the package, the files made
#   plain, and its documentation folder points to its program package's, as
#   dh_strip does.
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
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
  get_filename_component(name "${deb}" NAME)
  if(name MATCHES "^(.+)-dbgsym_.*[.]ddeb$")
    set(package "${CMAKE_MATCH_1}")
    file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${root}" "${root}/usr/*")
    list(SORT files)
    set(sums "")
    foreach(f IN LISTS files)
      file(CHMOD "${root}/${f}" FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
      file(MD5 "${root}/${f}" sum)
      string(APPEND sums "${sum}  ${f}\n")
    endforeach()
    file(WRITE "${root}/DEBIAN/md5sums" "${sums}")
    file(MAKE_DIRECTORY "${root}/usr/share/doc")
    file(CREATE_LINK "${package}" "${root}/usr/share/doc/${package}-dbgsym" SYMBOLIC)
    set(changed TRUE)
  endif()
  if(changed)
    execute_process(COMMAND dpkg-deb --root-owner-group --build "${root}" "${deb}"
                    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  endif()
  file(REMOVE_RECURSE "${root}")
endforeach()
