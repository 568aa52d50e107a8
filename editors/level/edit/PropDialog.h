#pragma once
// Common base for the editors' modal property dialogs (object properties, effect lists, and so
// indirectly the brick-template editor's destruction-effects window).
//
// It is the editor's dialog (CDialog): moveable from construction, closed by the buttons "ok"
// and "cancel" or by Enter (13) and Escape (27) when the window's own handling (its focused
// widget) left the key and the key was not passed on. OnOk and OnCancel first take the focus
// away, so a value typed into an edit but not yet left is handled ("lost_focus") before the
// modal loop ends with 1 (OnOk) or 0 (OnCancel). It keeps no data of its own: derived dialogs do
// their work in their own action handling and in OnOk and OnCancel, calling the base's.
//
// Held by intrusive pointer; the caller keeps one until DoModal has returned. Main thread only.

#include <boost/intrusive_ptr.hpp>

#include "editors/level/edit/Dialog.h"

namespace q5::le {

class CPropDialog;
typedef boost::intrusive_ptr<CPropDialog> CPropDialogPtrT;

class CPropDialog : public CDialog {
 public:
  CPropDialog();
  ~CPropDialog() override;
};

}  // namespace q5::le
