/*
 * Builds the about box in its constructor: a standard computer icon, the product line in bold at
 * 1.4 times the default point size, the title, and "Wersja" with the version, all centred above an
 * OK button that accepts the dialog. The constructor registers the instance in the global
 * RODORAboutForm. The destructor clears that pointer only while it still names this dialog, so it
 * does not clear a later instance registered over it.
 */
#include "app/AboutForm.h"

#include "app/AppInfo.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

TZELKBAboutForm *RODORAboutForm = nullptr;

TZELKBAboutForm::TZELKBAboutForm(QWidget *parent) : QDialog(parent)
{
    RODORAboutForm = this;
    setObjectName(QStringLiteral("RODORAboutForm"));
    setWindowTitle(QStringLiteral("O programie"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(10);
    auto *icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(48, 48));
    icon->setAlignment(Qt::AlignHCenter);
    layout->addWidget(icon);

    ProductLabel = new QLabel(AppInfo::ProductLine(), this);
    ProductLabel->setObjectName(QStringLiteral("ProductLabel"));
    QFont f = ProductLabel->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.4);
    ProductLabel->setFont(f);
    ProductLabel->setAlignment(Qt::AlignHCenter);
    layout->addWidget(ProductLabel);

    TitleLabel = new QLabel(AppInfo::Title, this);
    TitleLabel->setObjectName(QStringLiteral("TitleLabel"));
    TitleLabel->setAlignment(Qt::AlignHCenter);
    layout->addWidget(TitleLabel);

    auto *version = new QLabel(QStringLiteral("Wersja %1").arg(AppInfo::Version), this);
    version->setObjectName(QStringLiteral("VersionLabel"));
    version->setAlignment(Qt::AlignHCenter);
    layout->addWidget(version);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
    // The size is fixed at the layout's preferred size, widened to at least 360 pixels. The height
    // is never raised, because expandedTo with a height of 0 keeps the hint's own.
    setFixedSize(sizeHint().expandedTo(QSize(360, 0)));
}

TZELKBAboutForm::~TZELKBAboutForm()
{
    if (RODORAboutForm == this)
        RODORAboutForm = nullptr;
}
