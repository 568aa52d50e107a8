/*
 * Defines the dialog's constructor and destructor; CDialog supplies all its behaviour.
 */
#include "editors/level/edit/PropDialog.h"

namespace q5::le {

CPropDialog::CPropDialog() = default;

CPropDialog::~CPropDialog() = default;

}  // namespace q5::le
