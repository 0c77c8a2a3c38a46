# Install rules: the shared library with its soname and development links, the
# public header, the pkg-config file and the udev rule. Tests, benchmarks, the
# simulator and the launcher have no install rules and are never installed.
#
#   cmake --install build [--prefix DIR]      (DESTDIR=... stages the files)

# Debian keeps every architecture's libraries in its multiarch directory,
# whatever the prefix (/usr/local/lib/<arch> is in the loader's and pkg-config's
# default paths); GNUInstallDirs does so only for /usr. Without this a 32-bit
# and a 64-bit installation into /usr/local would overwrite each other.
if(NOT DEFINED CMAKE_INSTALL_LIBDIR AND CMAKE_LIBRARY_ARCHITECTURE AND EXISTS "/etc/debian_version")
  set(CMAKE_INSTALL_LIBDIR "lib/${CMAKE_LIBRARY_ARCHITECTURE}" CACHE PATH
    "Object code libraries (lib/${CMAKE_LIBRARY_ARCHITECTURE})")
endif()
include(GNUInstallDirs)

# Controller firmware files (images of the USB 2.0 cameras and the EEPROM
# loader) are looked for here unless EKR_FIRMWARE_DIR names another directory.
# The project installs none: they are the user's to supply (README.md).
set(EKR_FIRMWARE_DIR "${CMAKE_INSTALL_FULL_DATADIR}/ekrcamera2/firmware" CACHE PATH
  "Default directory of the controller firmware files")
set_property(SOURCE ${PROJECT_SOURCE_DIR}/core/FirmwareFiles.cpp APPEND PROPERTY
  COMPILE_DEFINITIONS "EKR_FIRMWARE_DIR=\"${EKR_FIRMWARE_DIR}\"")

# Directories made by the installation are not writable by group or others,
# whatever the installing user's umask (the udev rules directory is read by root).
if(NOT DEFINED CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS)
  set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endif()

# udev reads rules from <prefix>/lib/udev/rules.d for the prefixes /usr and
# /usr/local; packagers of other layouts give their own (relative or absolute).
set(EKR_UDEV_RULES_DIR "lib/udev/rules.d" CACHE STRING
  "Directory of the udev rule, relative to the installation prefix or absolute")

install(TARGETS EKRCamera2 LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${PROJECT_SOURCE_DIR}/api/EKRCamera2.h TYPE INCLUDE)
install(FILES ${PROJECT_SOURCE_DIR}/udev/99-ekr-cameras.rules DESTINATION ${EKR_UDEV_RULES_DIR})

# pkg-config file. The prefix is written when installing, so that
# "cmake --install --prefix" yields a file that points at where the files went.
foreach(dir LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
    set(EKR_PC_${dir} "${CMAKE_INSTALL_${dir}}")
  else()
    set(EKR_PC_${dir} "\${prefix}/${CMAKE_INSTALL_${dir}}")
  endif()
endforeach()
set(EKR_PC_PREFIX "@CMAKE_INSTALL_PREFIX@")
configure_file(${PROJECT_SOURCE_DIR}/cmake/ekrcamera2.pc.in ${PROJECT_BINARY_DIR}/ekrcamera2.pc.in @ONLY)
install(CODE "configure_file([[${PROJECT_BINARY_DIR}/ekrcamera2.pc.in]] [[${PROJECT_BINARY_DIR}/ekrcamera2.pc]] @ONLY)")
install(FILES ${PROJECT_BINARY_DIR}/ekrcamera2.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# Host plug-in: its sources in x2/ bring their own install rules (the plug-in's
# shared object and dialog file, where a host installation expects them) in
# x2/install.cmake, included here once they exist. scripts/check-install lists
# every installed file and needs the same additions.
include(${PROJECT_SOURCE_DIR}/x2/install.cmake OPTIONAL)
