#pragma once
// The updater's window "KVD Program Updater": a picture, three step rows with their icons
// (0 in progress, 1 done, 2 failed) and the red countdown bar along the bottom. Its message
// boxes and folder question are those of the update sequence.

#include "upgrader/UpgraderUi.h"

#include <QDialog>
#include <QIcon>

#include <array>
#include <functional>

class QLabel;
class QProgressBar;

namespace qd::upgrader {

class UpdaterWindow : public QDialog, public UpgraderUi {
    Q_OBJECT
public:
    explicit UpdaterWindow(QWidget* parent = nullptr);

    /// Replaces the message boxes and the folder dialog (tests and screenshots): `answer` gets
    /// the caption and text of each box or question and returns the answer (true = Yes);
    /// `folder` returns the chosen folder.
    void setAnswers(std::function<bool(const QString& caption, const QString& text)> answer,
                    std::function<QString()> folder);

    QString caption() const override;
    void setStepText(int step, const QString& text) override;
    void setStepState(int step, StepState state) override;
    void setCountdown(int seconds) override;
    void message(Icon icon, const QString& caption, const QString& text) override;
    bool ask(const QString& caption, const QString& text) override;
    QString chooseSaveFolder() override;
    void pause(int ms) override;

    /// The step rows and the bar, for tests.
    QLabel* stepLabel(int step) const { return m_text.at(size_t(step)); }
    QLabel* stepIcon(int step) const { return m_icon.at(size_t(step)); }
    int stepState(int step) const { return m_state.at(size_t(step)); }
    QProgressBar* countdownBar() const { return m_bar; }

private:
    std::array<QLabel*, 3> m_icon{};
    std::array<QLabel*, 3> m_text{};
    std::array<int, 3> m_state{-1, -1, -1};
    std::array<QIcon, 3> m_images;
    QProgressBar* m_bar = nullptr;
    std::function<bool(const QString&, const QString&)> m_answer;
    std::function<QString()> m_folder;
};

} // namespace qd::upgrader
