#include "MainFormUnit.h"

#include "Announcer.h"
#include "KeyPreview.h"
#include "StoryTime.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>

#include <algorithm>

TMainForm* MainForm = nullptr;

namespace {

// The design's client area; every control's bounds below refer to it.
constexpr QSize kDesignSize{634, 493};
constexpr QSize kMinimumSize{456, 326};

} // namespace

namespace {

PlayerSetup PlayerSetupOf(MainFormSetup& setup, PlayerClock* clock) {
    PlayerSetup made;
    made.clock = clock;
    made.channels = setup.makeChannels();
    if (setup.makeCueChannel)
        made.cueChannel = setup.makeCueChannel();
    made.appFolder = std::move(setup.appFolder);
    made.listenerStories = std::move(setup.listenerStories);
    made.settingsPath = std::move(setup.settingsPath);
    made.stateFolder = std::move(setup.stateFolder);
    made.device = setup.device;
    return made;
}

} // namespace

TMainForm::TMainForm(MainFormSetup setup, QWidget* parent)
    : QWidget(parent), showMessage(std::move(setup.showMessage)), beep(std::move(setup.beep)),
      anchors(kDesignSize),
      player(PlayerSetupOf(setup, setup.clock ? setup.clock : (Clock = new StoryClock(this))),
             *this) {
    MainForm = this;
    try {
        BuildControls();
        keyPreview = new KeyPreview(*this);
        qApp->installEventFilter(keyPreview);

        // The order matters to the listener: silence, then the list (whose first story is
        // chosen without a preview, as soon as the scan finds it), then the greeting.
        player.Quit();
        FillStoryList();
        setWindowState(windowState() | Qt::WindowMaximized);
        PlayWelcomeSound();
    } catch (...) {
        MainForm = nullptr; // no destructor runs for a window that was never built
        throw;
    }
}

TMainForm::~TMainForm() {
    if (MainForm == this)
        MainForm = nullptr;
}

void TMainForm::BuildControls() {
    setObjectName("MainForm");
    // A window, named by its title, for a screen reader.
    SetAccessibleRole(*this, QAccessible::Window);
    setWindowTitle("Morvane - Engine v1.05.01");
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setMinimumSize(kMinimumSize);
    resize(kDesignSize);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    QFont formFont = font();
    formFont.setPixelSize(11);
    setFont(formFont);
    setAccessibleDescription("Story player");

    // Hints are kept as status tips: there is no status bar, so they are never shown, and the
    // screen reader reads them as descriptions.
    auto hint = [](QWidget* widget, const char* text) {
        widget->setStatusTip(text);
        widget->setAccessibleDescription(text);
    };

    Label1 = new QLabel("Story To Play:", this);
    Label1->setObjectName("Label1");
    // The label sizes itself to its caption, whatever the font's width.
    anchors.Place(Label1,
                  {19, 8, std::max(66, Label1->sizeHint().width()),
                   std::max(13, Label1->sizeHint().height())},
                  AnchorLayout::Left | AnchorLayout::Top);

    ComboBoxStories = new QComboBox(this);
    ComboBoxStories->setObjectName("ComboBoxStories");
    ComboBoxStories->setEditable(false);
    ComboBoxStories->setFocusPolicy(Qt::StrongFocus);
    ComboBoxStories->addItem("Stories\\Test\\story.xml"); // replaced by FillStoryList
    ComboBoxStories->setCurrentIndex(0);
    ComboBoxStories->setAccessibleName("Story To Play");
    hint(ComboBoxStories, "Choose the game to play");
    Label1->setBuddy(ComboBoxStories);
    anchors.Place(ComboBoxStories, {16, 24, 413, 21}, AnchorLayout::Left | AnchorLayout::Top);
    // `activated` is the listener's pick (mouse, wheel, Up/Down), never the program's.
    connect(ComboBoxStories, &QComboBox::activated, this, [this] { ComboBoxStoriesChange(true); });

    LabelKey = new QLabel("!", this);
    LabelKey->setObjectName("LabelKey");
    LabelKey->setAlignment(Qt::AlignCenter);
    QFont keyFont;
    keyFont.setFamilies({"Verdana", "DejaVu Sans", "Liberation Sans"});
    keyFont.setStyleHint(QFont::SansSerif);
    keyFont.setPixelSize(160);
    LabelKey->setFont(keyFont);
    LabelKey->setAccessibleDescription("The last key the story accepted");
    anchors.Place(LabelKey, {48, 56, 523, 368},
                  AnchorLayout::Left | AnchorLayout::Top | AnchorLayout::Right |
                      AnchorLayout::Bottom);

    LabelTime = new QLabel(this);
    LabelTime->setObjectName("LabelTime");
    LabelTime->setAlignment(Qt::AlignCenter);
    LabelTime->setAccessibleDescription("The story time in seconds");
    anchors.Place(LabelTime, {40, 437, 379, 13},
                  AnchorLayout::Left | AnchorLayout::Right | AnchorLayout::Bottom);

    ButtonPlay = new QPushButton("&Play!", this);
    ButtonPlay->setObjectName("ButtonPlay");
    ButtonPlay->setAccessibleName("Play");
    hint(ButtonPlay, "Start playing the selected game");
    anchors.Place(ButtonPlay, {455, 430, 75, 25}, AnchorLayout::Right | AnchorLayout::Bottom);
    connect(ButtonPlay, &QPushButton::clicked, this, [this] { ButtonPlayClick(); });

    ButtonStop = new QPushButton("&Abort.", this);
    ButtonStop->setObjectName("ButtonStop");
    ButtonStop->setAccessibleName("Abort");
    hint(ButtonStop, "Abort and stop the current game");
    ButtonStop->setEnabled(false);
    anchors.Place(ButtonStop, {535, 430, 75, 25}, AnchorLayout::Right | AnchorLayout::Bottom);
    connect(ButtonStop, &QPushButton::clicked, this, [this] { ButtonStopClick(); });

    for (QPushButton* button : {ButtonPlay, ButtonStop}) {
        // Out of the Tab order but focused by a click, as the keyboard rules expect. The
        // mnemonics are handled with the other keys (KeyPreview), not as Qt shortcuts, so that
        // they click without taking the focus and come in the right order.
        button->setFocusPolicy(Qt::ClickFocus);
        button->setAutoDefault(false);
        button->setShortcut(QKeySequence());
    }

    EditFname = new QLineEdit(this);
    EditFname->setObjectName("EditFname");
    EditFname->setFocusPolicy(Qt::NoFocus);
    EditFname->setAccessibleName("Story file");
    EditFname->setAccessibleDescription("The path of the story chosen in the list");
    anchors.Place(EditFname, {8, 64, 417, 21}, AnchorLayout::Left | AnchorLayout::Top);
    EditFname->setVisible(false);

    // Not one of the captions the listener knows: an addition, shown only while paused.
    LabelPaused = new QLabel("Paused", this);
    LabelPaused->setObjectName("LabelPaused");
    LabelPaused->setAlignment(Qt::AlignCenter);
    LabelPaused->setAccessibleName("Paused");
    LabelPaused->setAccessibleDescription("The story is paused; F5 goes on");
    anchors.Place(LabelPaused, {440, 24, 170, 21}, AnchorLayout::Right | AnchorLayout::Top);
    LabelPaused->setVisible(false);

    Announcements = new Announcer(this);

    SetKeyCaption("!");
    SetTimeCaption("-- STORY TIME --");
    ComboBoxStories->setFocus();
}

void TMainForm::closeEvent(QCloseEvent* event) {
    FormClose();
    event->accept();
}

void TMainForm::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    anchors.Apply(size());
}

void TMainForm::FormClose() {
    player.Quit();
}

void TMainForm::ShowPlaying(bool playing) {
    SetPlayingButtons(playing);
    emit PlayerChanged();
}

void TMainForm::ShowKey(const std::string& keyText) {
    SetKeyCaption(QString::fromStdString(keyText));
}

void TMainForm::ShowTime(float seconds) {
    SetTimeCaption(QString::fromStdString(FormatStoryTime(seconds)));
}

void TMainForm::ShowPaused(bool paused) {
    LabelPaused->setVisible(paused);
    emit PlayerChanged();
}

void TMainForm::Bell() {
    if (beep)
        beep();
    else
        QApplication::beep();
}

void TMainForm::CuePlayed(PlayerCue cue, int /*volumePercent*/) {
    if (cue == PlayerCue::Volume)
        emit PlayerChanged();
}

void TMainForm::Say(const std::string& words) {
    Announcements->Say(QString::fromStdString(words));
}

void TMainForm::SetPlayingButtons(bool playing) {
    QPushButton* disabled = playing ? ButtonPlay : ButtonStop;
    if (focusWidget() == disabled)
        setFocus(Qt::OtherFocusReason);
    ButtonPlay->setEnabled(!playing);
    ButtonStop->setEnabled(playing);
}

// The display labels are named by what they show, so a screen reader reads the value itself.
void TMainForm::SetKeyCaption(const QString& text) {
    LabelKey->setText(text);
    LabelKey->setAccessibleName(text.isEmpty() ? QString("Key") : "Key " + text);
}

void TMainForm::SetTimeCaption(const QString& text) {
    if (LabelTime->text() == text)
        return;
    LabelTime->setText(text);
    LabelTime->setAccessibleName(text.startsWith("--") ? QString("Story time")
                                                       : "Story time " + text);
}

void TMainForm::ShowMessage(const std::string& text, const std::string& detail) {
    const QString title = QApplication::applicationName();
    const QString shown = QString::fromStdString(text);
    const QString why = QString::fromStdString(detail);
    if (showMessage) {
        showMessage(title, shown, why);
        return;
    }
    QMessageBox box(QMessageBox::Information, title, shown, QMessageBox::Ok, this);
    // Read with the message by a screen reader, unlike the hidden "details" part.
    box.setInformativeText(why);
    box.exec();
}
