/*
 * Maps numeric method and event identifiers onto the virtual methods and signals, so a host that
 * knows only the numbers can drive any subclass. Invoke takes its inputs from args and overwrites
 * args with the out values. connectEvent wires a plain callback to one of the three automation
 * signals.
 */
#include "control/interface/DKel.h"

_DKel::_DKel(QWidget* parent) : QWidget(parent) {}

_DKel::~_DKel() = default;

QVariant _DKel::Invoke(int dispId, QVariantList& args, bool* ok)
{
    // ok starts true. It is cleared only by leaving the switch through break, which happens for an
    // unknown identifier and for SetInterval without an argument.
    if (ok)
        *ok = true;
    switch (dispId) {
    case DispGetCommandDlg:
        GetCommandDlg();
        return {};
    case DispInitSensor:
        return QVariant::fromValue<short>(InitSensor());
    case DispGetMeas: {
        float cons = 0, sat = 0, temp = 0;
        GetMeas(&cons, &sat, &temp);
        // args is replaced, not appended to. Afterwards it holds exactly three floats in the order
        // concentration, saturation, temperature.
        args = {cons, sat, temp};
        return {};
    }
    case DispGetLastStringReceived: {
        QString text;
        GetLastStringReceived(&text);
        args = {text};
        return {};
    }
    case DispGetLastStringSent: {
        QString text;
        GetLastStringSent(&text);
        args = {text};
        return {};
    }
    case DispSetInterval:
        if (args.isEmpty())
            break;
        // Only the first argument counts. toInt gives 0 for a non-numeric value, and the cast to
        // short wraps larger values, e.g. 40000 becomes -25536.
        SetInterval(short(args.first().toInt()));
        return {};
    case DispGetCalibrationWizard:
        GetCalibrationWizard();
        return {};
    case DispGetInterval:
        return QVariant::fromValue<short>(GetInterval());
    case DispGetPortDlg:
        GetPortDlg();
        return {};
    case DispGetLogSettingsDlg:
        GetLogSettingsDlg();
        return {};
    case DispGetIntervalSettingDlg:
        return QVariant::fromValue<short>(GetIntervalSettingDlg());
    default:
        break;
    }
    if (ok)
        *ok = false;
    return {};
}

QMetaObject::Connection _DKel::connectEvent(int eventId, QObject* context,
                                            std::function<void()> handler)
{
    switch (eventId) {
    case _DKelEvents::NewMeasAvailable:
        // The connection ends when context is destroyed, and the handler runs in context's thread.
        return connect(this, &_DKel::NewMeasAvailable, context, handler);
    case _DKelEvents::StringReceived:
        return connect(this, &_DKel::StringReceived, context, handler);
    case _DKelEvents::StringSent:
        return connect(this, &_DKel::StringSent, context, handler);
    default:
        return {};
    }
}
