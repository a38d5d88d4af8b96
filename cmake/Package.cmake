# The Debian package: `cpack -G DEB --config build/CPackConfig.cmake`, or scripts/package-deb.sh,
# which also builds first and runs lintian on it. Its libraries come from the binaries
# (dpkg-shlibdeps); what the programs load without linking it is named below.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarnwick)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Tarnwick developers")
set(CPACK_PACKAGE_CONTACT "Tarnwick developers <developers@tarnwick.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "tabbed file manager with a Simplified-Chinese interface")
set(CPACK_PACKAGE_DESCRIPTION_FILE ${PROJECT_SOURCE_DIR}/packaging/description)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded at run time, so no binary names them: the SVG icon engine of the icon theme, a CJK
# font for every text, the icons of files and folders, the MIME database. (The browser
# engine's own process comes with the engine's library.)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "libqt6svg6, fonts-noto-cjk | fonts-wqy-microhei | fonts-wqy-zenhei, adwaita-icon-theme | breeze-icon-theme, shared-mime-info")
# The preview's sound and video codecs, more picture formats, Qt's own dialogs in Chinese.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
  "gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, gstreamer1.0-libav, qt6-image-formats-plugins, qt6-translations-l10n")
# MPEG-TS recordings, IVF films and AV1 video in the preview.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "gstreamer1.0-plugins-bad")
include(CPack)
