# The Debian package: cpack -G DEB in a Release build makes brelo-money_VERSION_ARCH.deb.
# Its dependencies are computed from the programs by dpkg-shlibdeps; Qt's French catalogue
# is added by hand, since nothing links it (without it the boxes show English buttons).
set(CPACK_PACKAGE_NAME brelo-money)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "L'équipe Brelo Money")
set(CPACK_PACKAGE_CONTACT "L'équipe Brelo Money <contact@brelo-money.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "household budget, month by month")
set(CPACK_PACKAGE_INSTALL_DIRECTORY brelo-money)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${PROJECT_HOMEPAGE_URL})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS qt6-translations-l10n)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Brelo Money keeps a household's incomes and outgoings, in euros, month by
month, in two registers (regular and irregular), and tells for a month what
is still to pay and what balance is left. The program is in French.")
include(CPack)
