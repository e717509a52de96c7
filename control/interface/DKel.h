#pragma once
// The control's automation interface as a C++ class: the eleven methods of
// `_DKel` in their fixed order with their dispatch identifiers 1..11, and the
// events of `_DKelEvents` as signals with identifiers 1..3. Generic hosts use
// Invoke() and connectEvent() with the identifiers; typed hosts call the
// methods and connect the signals directly.
//
// Thread rule: every method is called, and every signal is emitted, on the
// host's user-interface thread. Methods that show a dialog return when it has
// closed; events keep arriving meanwhile.

#include "control/interface/KelExport.h"

#include <QMetaObject>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QWidget>

#include <functional>

// Event identifiers of the control.
struct _DKelEvents {
    enum DispId {
        NewMeasAvailable = 1,
        StringReceived = 2,
        StringSent = 3,
    };
};

class KELINTERFACE_EXPORT _DKel : public QWidget {
    Q_OBJECT
public:
    // Method identifiers, in the interface's order.
    enum DispId {
        DispGetCommandDlg = 1,
        DispInitSensor = 2,
        DispGetMeas = 3,
        DispGetLastStringReceived = 4,
        DispGetLastStringSent = 5,
        DispSetInterval = 6,
        DispGetCalibrationWizard = 7,
        DispGetInterval = 8,
        DispGetPortDlg = 9,
        DispGetLogSettingsDlg = 10,
        DispGetIntervalSettingDlg = 11,
    };

    explicit _DKel(QWidget* parent = nullptr);
    ~_DKel() override;

    // 1. Shows the command dialog modally.
    virtual void GetCommandDlg() = 0;
    // 2. Runs the contact procedure; always 0. GetInterval then gives the
    //    interval the sensor reported.
    virtual short InitSensor() = 0;
    // 3. The latest reading: concentration, saturation, temperature. A null
    //    pointer is skipped.
    virtual void GetMeas(float* pfCons, float* pfsat, float* pfTemp) = 0;
    // 4. The last received line in display form.
    virtual void GetLastStringReceived(QString* pebstrLastString) = 0;
    // 5. The last command sent, with "\r\n" at its end.
    virtual void GetLastStringSent(QString* bstrStr) = 0;
    // 6. Stores the interval and sends it to the sensor, then "Save".
    virtual void SetInterval(short nInterval) = 0;
    // 7. Shows the calibration wizard, then restores the interval in force
    //    before it (after Finish and after Cancel alike).
    virtual void GetCalibrationWizard() = 0;
    // 8. The interval in seconds as last learned or set; 0 if neither happened.
    virtual short GetInterval() = 0;
    // 9. Shows the port dialog; OK initialises the chosen port.
    virtual void GetPortDlg() = 0;
    // 10. Shows the log settings dialog and applies it on OK.
    virtual void GetLogSettingsDlg() = 0;
    // 11. Shows the interval dialog; OK sets the interval entered. Returns the
    //     interval in force afterwards.
    virtual short GetIntervalSettingDlg() = 0;

    // The Properties verb: shows the control's property page.
    virtual void ShowProperties() = 0;

    // Not in the dispatch table. Reconnection after an unplug: when on, a
    // device that goes away is looked for again every second and reopened
    // when it is back (portLost, then portRestored); the log settings are
    // kept. Off by default: the loss is reported once and the port stays
    // closed until the user picks one.
    virtual void SetReconnect(bool on) = 0;
    virtual bool Reconnect() const = 0;

    // Not in the dispatch table: whether a port is open, so a host can say
    // why nothing starts when the user cancelled the port question or the
    // chosen port could not be opened.
    virtual bool PortOpen() const = 0;

    // Calls method `dispId`. Input parameters are read from `args`; out
    // parameters are written back into it (GetMeas: three floats; the text
    // getters: one QString). Returns the method's result, or an invalid
    // QVariant for methods without one. `ok` is false for an unknown identifier
    // or missing arguments.
    QVariant Invoke(int dispId, QVariantList& args, bool* ok = nullptr);

    // Connects `handler` to event `eventId` (see _DKelEvents), or returns an
    // invalid connection for an unknown identifier.
    QMetaObject::Connection connectEvent(int eventId, QObject* context,
                                         std::function<void()> handler);

signals:
    // _DKelEvents, identifiers 1..3.
    void NewMeasAvailable();
    void StringReceived();
    void StringSent();

    // Not an automation event: a measurement record could not be written to
    // the log file. Emitted once per streak of failures; logging stays on and
    // the next reading tries again. A host shows it without a modal box.
    void logWriteFailed(const QString& message);
    // Not automation events: a log record was written again after failures,
    // and logging was switched on (with its file) or off.
    void logWriteRecovered();
    void loggingChanged(bool on, const QString& path);

    // Not an automation event: a line from the sensor was longer than the
    // link keeps and lost its start. Emitted once per streak of such lines.
    void lineTooLong(const QString& message);

    // Not automation events: the sensor's device went away (with a message a
    // user can act on) and, with reconnection on, came back.
    void portLost(const QString& message);
    void portRestored(const QString& device);
};
