# Installs Kivo's entry for the desktop's application menus, share/applications/kivo.desktop, whose Exec
# names the installed program. Run by `cmake --install` (the install prefix is known only then), with
# KIVO_ENTRY_DRAFT set to where the entry is written before it is installed.

set(program "${CMAKE_INSTALL_PREFIX}/bin/kivo")
if(program MATCHES "[\r\n]")
  message(FATAL_ERROR "The installation folder's name holds a line break: no desktop entry can start it")
endif()
# The path in double quotes: inside them ", `, $ and \ take a backslash, and the value itself doubles
# every backslash; a % would start a field code and is written twice.
set(exec "${program}")
string(REPLACE "\\" "\\\\\\\\" exec "${exec}")
string(REPLACE "\"" "\\\\\"" exec "${exec}")
string(REPLACE "`" "\\\\`" exec "${exec}")
string(REPLACE "$" "\\\\$" exec "${exec}")
string(REPLACE "%" "%%" exec "${exec}")

# No MimeType and no field code in Exec: the program opens no file or link given to it.
file(WRITE "${KIVO_ENTRY_DRAFT}/kivo.desktop" "[Desktop Entry]
Type=Application
Name=Kivo
GenericName=Mail Client
Comment=Mail, calendar, tasks and notes
Exec=\"${exec}\"
Icon=kivo
Terminal=false
Categories=Network;Email;
Keywords=mail;e-mail;IMAP;SMTP;calendar;tasks;notes;contacts;
")
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/share/applications" TYPE FILE
     FILES "${KIVO_ENTRY_DRAFT}/kivo.desktop")
