# The host plug-in lives in libEKRCamera2.so itself (the host loads the library
# through its plug-in entry points), so only the settings dialog's description
# is installed beside it. A host installation copies or links the library and
# this file into the host's camera plug-in folder.
install(FILES ${PROJECT_SOURCE_DIR}/x2/EKR.ui
        DESTINATION ${CMAKE_INSTALL_DATADIR}/ekrcamera2
        PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
