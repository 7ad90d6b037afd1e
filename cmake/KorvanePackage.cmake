# `cpack -G DEB` in a Release build folder gives korvane_<version>-<revision>_<arch>.deb.
set(CPACK_PACKAGE_NAME korvane)
set(CPACK_PACKAGE_VENDOR "The Korvane developers")
set(CPACK_PACKAGE_CONTACT "The Korvane developers <dev@korvane.example.org>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "ping monitor and IPv4 range scanner")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_GENERATOR DEB)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${KORVANE_DEB_RELEASE})
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://github.com/korvane/korvane)
set(CPACK_PACKAGE_DESCRIPTION
    "Korvane watches a host with one ICMP echo per interval and prints a line per
echo with its round-trip time and TTL, keeps running statistics and can log
every session. Its second window scans an IPv4 range and reports round-trip
time, TTL, host name and MAC address of every address. A command panel runs
console network tools. korvane-cli runs the same engines from a terminal.")
# Libraries from the binaries themselves (shlibdeps, appended to the list below), setcap
# for the postinst and ip (and ss) for the command panel's Ipconfig, ARP, Route and
# Netstat; vendor names and the desktop's opener are welcome but not needed.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcap2-bin, iproute2")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "ieee-data, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "traceroute, mtr-tiny, net-tools, bind9-dnsutils")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/dist/debian/postinst)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
include(CPack)
