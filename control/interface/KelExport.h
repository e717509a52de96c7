#pragma once
// Export macro of the kelinterface library, which host and control module
// share so that both see one metaobject of the control's interface.

#include <QtGlobal>

#if defined(KELINTERFACE_LIBRARY)
#define KELINTERFACE_EXPORT Q_DECL_EXPORT
#else
#define KELINTERFACE_EXPORT Q_DECL_IMPORT
#endif
