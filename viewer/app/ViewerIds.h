#pragma once
// The names of the main window's commands and of the objects in it. A
// command's number is its action's object name and the number its status-bar
// prompt shares; the object names are how the help, the tests and scripts
// driving the window find its panes, so their texts stay as they are.

namespace viewer {

struct CommandId {
    // File
    static constexpr int kPrint = 57607;
    static constexpr int kPrintPreview = 57609;
    static constexpr int kPrintSetup = 57606;
    static constexpr int kExit = 57665;
    static constexpr int kOpenLog = 32820;
    static constexpr int kExportReview = 32821;
    static constexpr int kBackToLive = 32822;
    // View Setting; the three plots in the plot view's curve order.
    static constexpr int kPlotConcentration = 32781;
    static constexpr int kPlotSaturation = 32782;
    static constexpr int kPlotTemperature = 32783;
    static constexpr int kPlotSettings = 32772;
    static constexpr int kSetGraphRange = 32813;
    static constexpr int kRunStop = 32784;
    // DAQ Settings
    static constexpr int kComPort = 32786;
    static constexpr int kLogging = 32787;
    static constexpr int kSampleInterval = 32788;
    static constexpr int kPublishing = 32814;
    // Tools
    static constexpr int kCalibrate = 32789;
    static constexpr int kRunCommands = 32790;
    // Help
    static constexpr int kHelpTopics = 57667;
    static constexpr int kAbout = 57664;
    // Toolbar buttons of their own.
    static constexpr int kToolbarCalibrate = 32793;
    static constexpr int kToolbarStartStop = 32800;
    static constexpr int kToolbarSetInterval = 32804;
    // Keys without a menu item.
    static constexpr int kHelpKey = 57670;
    static constexpr int kSave = 57603;
    static constexpr int kNextPane = 57680;
    static constexpr int kPreviousPane = 57681;
};

struct ObjectName {
    static constexpr const char* kMainFrame = "mainFrame";
    static constexpr const char* kToolBar = "toolBar";
    static constexpr const char* kStatusBar = "statusBar";
    static constexpr const char* kOuterSplitter = "outerSplitter";
    static constexpr const char* kNestedSplitter = "nestedSplitter";
    static constexpr const char* kPlotView = "plotView";
    static constexpr const char* kReadingsForm = "readingsForm";
    static constexpr const char* kReadingsGrid = "1001";
    static constexpr const char* kCursorSlider = "12001";
    static constexpr const char* kHistorySlider = "1000";
    static constexpr const char* kReceivedLines = "receivedLines";
    static constexpr const char* kSentLines = "sentLines";
    static constexpr const char* kControl = "1006";
    static constexpr const char* kContextMenu = "147";
    static constexpr const char* kSpaceToggle = "spaceToggle";
    static constexpr const char* kPublishState = "publishState";
    static constexpr const char* kNoPort = "noPort";
    static constexpr const char* kNoPortToStart = "noPortToStart";
    static constexpr const char* kReviewState = "reviewState";
};

}  // namespace viewer
