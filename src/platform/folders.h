// Where the program finds its own files and the files it exchanges with the
// sibling programs. Every path into the program's folder is made here, so a
// test can point the whole program at a folder of its own.
#pragma once

#include <QString>

namespace qp {

// The program's folder: the executable's folder, unless SetProgramFolder
// chose another one.
QString ProgramFolder();
// Makes `folder` the program's folder; an empty string goes back to the
// executable's folder.
void SetProgramFolder(const QString& folder);

// The per-user folder: $XDG_DATA_HOME/quillet-photo, by default
// ~/.local/share/quillet-photo.
QString UserFolder();
// The installed data folder (share/quillet-photo beside the executable's
// bin folder).
QString DataFolder();

// The folder of the exchange files "Captured.bmp" and "temp.bmp": the
// program's folder when the program can write there (where the sibling
// programs look), otherwise the per-user folder, made on first use.
QString ExchangeFolder();
// The exchange file "Captured.bmp" (capture, merge, hand-off).
QString CapturedFile();
// The exchange file "temp.bmp" (scanner import).
QString TempFile();

// A cursor file of the tool pointers, e.g. CursorFile("pencil.cur"): from
// the program's folder (a build tree), else from the installed data folder.
QString CursorFile(const QString& name);

// The sibling program's executable "SkerrowArt.exe" and the shape picture
// "Form.ico", looked up in the program's folder, then in the per-user
// folder; an empty string when there is none.
QString SiblingProgramFile();
QString FormIconFile();

}  // namespace qp
