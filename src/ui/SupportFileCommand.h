#pragma once
// The body of Help > Save support file...: asks where to save the zip a clinic mails with a
// fault report (shell/SupportFile says what it holds), writes it and says so.
//
// GUI thread; finishes before it returns. A cancelled dialog writes nothing and shows nothing.
// A zip that cannot be written leaves as platform::Exception naming the file and the system's
// reason, for the application's error box. The dialog's settings are given back as they were,
// so the exports find them as they left them.

class TSaveDialog;

void SaveSupportFileCommand(TSaveDialog &SaveDialog);
