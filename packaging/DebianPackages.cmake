# The two Debian packages one `cpack` run makes from the install components
# (scripts/package-check.sh builds them with Debian's compiler flags and
# checks them with lintian). A distributor sets KEL_PACKAGE_MAINTAINER.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kelview)
set(CPACK_PACKAGE_VENDOR "KelView")
set(CPACK_PACKAGE_CONTACT "${KEL_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL kelcli kelview)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SOURCE kelview)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://kelview.example.org/")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
# Stripped programs; their debug symbols go to kelcli-dbgsym and
# kelview-dbgsym (.ddeb), found by build id.
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)
set(CPACK_OBJCOPY_EXECUTABLE ${CMAKE_CURRENT_SOURCE_DIR}/debian/objcopy-strip.sh)
# The libraries each package's programs link, found by dpkg-shlibdeps; the
# interface library is the viewer's own, in its private folder.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/bin)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)

set(CPACK_DEBIAN_KELCLI_PACKAGE_NAME kelcli)
set(CPACK_DEBIAN_KELCLI_DESCRIPTION "headless logger for an oxygen optode
kelcli makes contact with an oxygen optode (a dissolved-oxygen sensor on a
serial port), logs its readings to daily files or CSV, publishes them to an
MQTT broker, exports logs as CSV or NetCDF, reads and changes the sensor's
properties and runs its commands, from a terminal, a script or the systemd
service kelcli@.service (one instance per port, running as the system user
kelcli). It needs no graphical libraries. kelsim, a simulated sensor on a
pseudo-terminal, comes with it.")
# `kelcli plot` runs kelcli-plot, which comes with the viewer.
set(CPACK_DEBIAN_KELCLI_PACKAGE_SUGGESTS kelview)
# The service's user and log folder, made at installation.
set(kel_scripts ${CMAKE_CURRENT_BINARY_DIR}/debian-kelcli)
foreach(script postinst prerm postrm)
  configure_file(debian/kelcli.${script} ${kel_scripts}/${script} COPYONLY)
endforeach()
set(CPACK_DEBIAN_KELCLI_PACKAGE_CONTROL_EXTRA
    ${kel_scripts}/postinst ${kel_scripts}/prerm ${kel_scripts}/postrm)

set(CPACK_DEBIAN_KELVIEW_PACKAGE_NAME kelview)
set(CPACK_COMPONENT_KELVIEW_DEPENDS kelcli)
set(CPACK_DEBIAN_KELVIEW_DESCRIPTION "viewer and calibration tool for an oxygen optode
kelview shows the readings of an oxygen optode (a dissolved-oxygen sensor on
a serial port) as live strip charts of concentration, saturation and
temperature, logs them, prints the chart, reads and changes the sensor's
properties and calibrates it. kelcli-plot, which draws a log as a PNG or PDF
image (also as kelcli plot), and the user manual come with it.")
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_SOURCE_DIR}/DebianPostBuild.cmake)
include(CPack)
