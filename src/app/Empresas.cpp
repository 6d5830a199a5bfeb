/*
 * Shows the companies a user may open and returns the short name of the chosen one. ponEmpresas
 * fills the list sorted by short name, showing the full name when one is known and keeping the
 * short name as item data. FormShow selects the remembered company or the first entry; it runs on
 * every show and after each fill. Double-click and Enter lead to Aceptar only while it is enabled,
 * which needs a non-empty list.
 */
#include "app/Empresas.h"

#include <QCollator>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

TfEmpresas::TfEmpresas(QWidget *padre) : QDialog(padre)
{
    setWindowTitle(QStringLiteral("Seleccione una empresa"));
    auto *etiqueta = new QLabel(QStringLiteral("&Seleccione la empresa con la que desea trabajar:"), this);
    m_lista = new QListWidget(this);
    etiqueta->setBuddy(m_lista);
    m_bAceptar = new QPushButton(QStringLiteral("&Aceptar"), this);
    m_bCancelar = new QPushButton(QStringLiteral("&Cancelar"), this);
    // Neither button starts as the default; Enter in the list is handled by eventFilter.
    m_bAceptar->setDefault(false);
    m_bCancelar->setAutoDefault(false);

    auto *botones = new QHBoxLayout;
    botones->addStretch();
    botones->addWidget(m_bAceptar);
    botones->addWidget(m_bCancelar);
    auto *lay = new QVBoxLayout(this);
    lay->addWidget(etiqueta);
    lay->addWidget(m_lista);
    lay->addLayout(botones);
    resize(440, 320); // el título cabe entero en la barra

    connect(m_bAceptar, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_bCancelar, &QPushButton::clicked, this, &QDialog::reject);
    // A double-click accepts only when Aceptar is enabled.
    connect(m_lista, &QListWidget::itemDoubleClicked, this, [this] {
        if (m_bAceptar->isEnabled())
            m_bAceptar->click();
    });
    m_lista->installEventFilter(this);
}

void TfEmpresas::ponEmpresas(const QStringList &nombres, const QString &recordada,
                             const QHash<QString, QString> &completos)
{
    QStringList orden = nombres;
    QCollator col;
    col.setCaseSensitivity(Qt::CaseInsensitive);
    // Sorting is by short name, not by the displayed name. Short "ABC" with full name "Zeta" is
    // therefore listed before short "beta".
    std::sort(orden.begin(), orden.end(), [&](const QString &a, const QString &b) { return col.compare(a, b) < 0; });
    m_lista->clear();
    // Se muestra el nombre de la empresa; el nombre corto (el de su archivo) va como dato y sugerencia
    for (const QString &corto : std::as_const(orden)) {
        const QString completo = completos.value(corto).trimmed();
        // The item text falls back to the short name when the full name is missing or only blanks.
        auto *i = new QListWidgetItem(completo.isEmpty() ? corto : completo, m_lista);
        i->setData(Qt::UserRole, corto);
        i->setToolTip(corto);
    }
    m_recordada = recordada;
    // Calling FormShow here as well as in showEvent keeps the selection right both before and
    // after the dialog is shown.
    FormShow();
}

QString TfEmpresas::empresa() const
{
    const QListWidgetItem *i = m_lista->currentItem();
    return i ? i->data(Qt::UserRole).toString() : QString();
}

void TfEmpresas::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    FormShow();
}

void TfEmpresas::FormShow()
{
    m_lista->setFocus();
    m_bAceptar->setEnabled(m_lista->count() > 0);
    // Matching is by short name. With no match, or no remembered company, the first row is
    // selected.
    if (!m_recordada.isEmpty()) {
        for (int i = 0; i < m_lista->count(); ++i)
            if (m_lista->item(i)->data(Qt::UserRole).toString() == m_recordada) {
                m_lista->setCurrentRow(i);
                break;
            }
    }
    if (!m_lista->currentItem() && m_lista->count() > 0)
        m_lista->setCurrentRow(0);
}

bool TfEmpresas::eventFilter(QObject *o, QEvent *e)
{
    if (o == m_lista && e->type() == QEvent::KeyPress) {
        const int k = static_cast<QKeyEvent *>(e)->key();
        // Enter is always consumed; it only moves focus to Aceptar, and only when Aceptar is
        // enabled.
        if (k == Qt::Key_Return || k == Qt::Key_Enter) {
            if (m_bAceptar->isEnabled())
                m_bAceptar->setFocus();
            return true;
        }
    }
    return QDialog::eventFilter(o, e);
}
