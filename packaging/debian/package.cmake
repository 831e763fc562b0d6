# The Debian package: cpack -G DEB in a build folder gives
# orventa-telemetry_<version>_<arch>.deb of everything installed, with its
# library dependencies found by dpkg-shlibdeps. scripts/build-deb.sh makes it.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orventa-telemetry)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The ORVENTA Telemetry developers")
set(CPACK_PACKAGE_CONTACT
  "The ORVENTA Telemetry developers <orventa-telemetry@users.noreply.github.com>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "telemetry decoder for the ORVENTA satellite beacon")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION hamradio)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://github.com/orventa/orventa-telemetry")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded by Qt SQL at run time, so dpkg-shlibdeps cannot see it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6sql6-sqlite")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-liberation2")
# A team's shared archive in PostgreSQL (ARCHIVE=postgresql://…) needs Qt's driver.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "libqt6sql6-psql")
# The long description; cpack puts the summary above it as the synopsis and
# indents every line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"Decodes the 239-byte AX.25 beacon of the small satellite ORVENTA into 101
engineering-unit channels. Frames come from KISS log files, SatNOGS
telemetry exports and a live KISS stream from a TCP server (a software
modem or TNC), which is kept in a daily KISS log.
.
orventa-telemetry shows one record at a time in a channel grid, plots any
channel over all records, writes TLM reports and screenshots.
orventa-decode does the same without a window and writes CSV.")
# The system's settings may be edited by the administrator: dpkg keeps them.
set(ORVENTA_CONFFILES ${CMAKE_BINARY_DIR}/packaging/conffiles)
file(WRITE ${ORVENTA_CONFFILES}
  "${CMAKE_INSTALL_FULL_SYSCONFDIR}/xdg/orventa-telemetry/conf.ini\n"
  "${CMAKE_INSTALL_FULL_SYSCONFDIR}/xdg/orventa-telemetry/limits.ini\n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${ORVENTA_CONFFILES})
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)

include(CPack)
