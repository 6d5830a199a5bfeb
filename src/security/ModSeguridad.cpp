/*
 * Edits per-user permissions for the menu modules. It offers a user picker with type-ahead search
 * and a dialog that shows the menu groups as a tree and, for the chosen group, one box of check
 * boxes per module, where button i is bit i of that module's mask. DatosSeguridad supplies the
 * groups, modules, users and accesses, and Valor is the array of masks indexed by module tag;
 * pintaGrupos writes Valor into the boxes and copiaGrupos reads them back. The order is: choose a
 * user, press Modificar, which saves a copy for Cancelar, then Guardar, which stores Valor
 * together with the tags in ListModified.
 */
#include "security/ModSeguridad.h"

#include "app/Conecta.h"
#include "app/Permisos.h"
#include "app/Sesion.h"
#include "common/Dialogos.h"
#include "common/Mensaje.h"
#include "db/fbError.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollArea>
#include <QSplitter>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

QString S(const char *t)
{
    return QString::fromUtf8(t);
}

// Bit of the mask from PermisoModulo(..., 2) that allows changing permissions; without it
// Modificar stays disabled and the boxes cannot be edited.
constexpr quint32 kModificarPermisos = 1u << 1;
// Tree items keep their group key in this role; muestraNodo reads it back to ask for that group's
// modules.
constexpr int kRolClave = Qt::UserRole;

QToolButton *Boton(QWidget *padre, const QString &texto)
{
    auto *b = new QToolButton(padre);
    b->setText(texto);
    b->setToolTip(texto);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return b;
}

// Alto de un grupo según su número de casillas
int AltoGrupo(int casillas)
{
    // Pixel heights: 1 box gives 40, 2 give 65, 3 to 5 give 25 each (4 gives 100), 6 or more give
    // 22 each (8 gives 176); zero gives 0, which muestraNodo raises to 22.
    if (casillas <= 0)
        return 0;
    if (casillas == 1)
        return 40;
    if (casillas == 2)
        return 65;
    if (casillas <= 5)
        return 25 * casillas;
    return 22 * casillas;
}

// Wait cursor for the life of a scope; the destructor restores it, also when an exception leaves
// the scope.
struct CursorEspera
{
    CursorEspera() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~CursorEspera() { QApplication::restoreOverrideCursor(); }
};

} // namespace

// ---------------------------------------------------------------- TfListaUsuarios

TfListaUsuarios::TfListaUsuarios(const QStringList &usuarios, QWidget *padre) : QDialog(padre)
{
    setWindowTitle(S("Lista de usuarios"));
    auto *caja = new QVBoxLayout(this);
    auto *etiqueta = new QLabel(S("&Nombre"), this);
    vBusca = new QLineEdit(this);
    etiqueta->setBuddy(vBusca);
    lista = new QListWidget(this);
    lista->addItems(usuarios);
    lista->setMinimumWidth(400);
    auto *botones = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    caja->addWidget(etiqueta);
    caja->addWidget(vBusca);
    caja->addWidget(lista);
    caja->addWidget(botones);
    // Preselects the first name so OK returns a user even without a search.
    if (lista->count() > 0)
        lista->setCurrentRow(0);
    connect(botones, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(botones, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(lista, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    // Búsqueda: el primer nombre que empieza con lo escrito
    connect(vBusca, &QLineEdit::textChanged, this, [this](const QString &t) {
        for (int i = 0; i < lista->count(); ++i)
            if (lista->item(i)->text().startsWith(t, Qt::CaseInsensitive)) {
                lista->setCurrentRow(i);
                return;
            }
    });
}

QString TfListaUsuarios::elegido() const
{
    const QListWidgetItem *i = lista->currentItem();
    // Empty when there is no current item, which bUsuarioClick treats as no choice.
    return i ? i->text() : QString();
}

bool TfListaUsuarios::elige(const QString &nombre)
{
    // Whole-name match; when nothing matches, false is returned and the selection is left
    // unchanged.
    const auto encontrados = lista->findItems(nombre, Qt::MatchExactly);
    if (encontrados.isEmpty())
        return false;
    lista->setCurrentItem(encontrados.first());
    return true;
}

// ---------------------------------------------------------------- TfModSeguridad

TfModSeguridad::TfModSeguridad(Sesion &sesion, QWidget *padre) : QDialog(padre), m_s(sesion)
{
    setWindowTitle(S("Módulo de Seguridad"));
    resize(800, 560);

    auto *barra = new QHBoxLayout;
    auto *lUsuario = new QLabel(S("Usuario:"), this);
    // Placeholder shown until a user is chosen; CveEmp stays empty until then.
    vUsuario = new QLineEdit(S(" < Seleccione un usuario >"), this);
    vUsuario->setReadOnly(true);
    bUsuario = Boton(this, S("..."));
    bUsuario->setToolTip(S("Lista de usuarios"));
    bModificar = Boton(this, S("Modificar"));
    bGuardar = Boton(this, S("Guardar"));
    bCancelar = Boton(this, S("Cancelar"));
    barra->addWidget(lUsuario);
    barra->addWidget(vUsuario, 1);
    barra->addWidget(bUsuario);
    barra->addSpacing(20);
    barra->addWidget(bModificar);
    barra->addWidget(bGuardar);
    barra->addWidget(bCancelar);

    tvMenus = new QTreeWidget(this);
    tvMenus->setHeaderHidden(true);
    tvMenus->setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto *derecha = new QWidget(this);
    auto *vd = new QVBoxLayout(derecha);
    vd->setContentsMargins(0, 0, 0, 0);
    lTitulo = new QLabel(derecha);
    QFont f = lTitulo->font();
    f.setBold(true);
    lTitulo->setFont(f);
    sbModulos = new QScrollArea(derecha);
    m_caja = new QWidget;
    sbModulos->setWidget(m_caja);
    // Not resizable: muestraNodo sizes m_caja itself from the stacked box heights, and the scroll
    // area scrolls over it.
    sbModulos->setWidgetResizable(false);
    vd->addWidget(lTitulo);
    vd->addWidget(sbModulos, 1);
    auto *division = new QSplitter(this);
    division->addWidget(tvMenus);
    division->addWidget(derecha);
    division->setStretchFactor(1, 1);

    auto *caja = new QVBoxLayout(this);
    caja->addLayout(barra);
    caja->addWidget(division, 1);

    // Nothing can be edited until a user is loaded and Modificar is pressed.
    bModificar->setEnabled(false);
    bGuardar->setEnabled(false);
    bCancelar->setEnabled(false);

    connect(bUsuario, &QToolButton::clicked, this, &TfModSeguridad::bUsuarioClick);
    connect(bModificar, &QToolButton::clicked, this, &TfModSeguridad::bModificarClick);
    connect(bGuardar, &QToolButton::clicked, this, &TfModSeguridad::bGuardarClick);
    connect(bCancelar, &QToolButton::clicked, this, &TfModSeguridad::bCancelarClick);
    connect(tvMenus, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *actual, QTreeWidgetItem *) {
        // construyeArbol fills the tree with this flag set, so the current-item changes it causes
        // do not load modules for a tree that is only half built.
        if (m_construyendo)
            return;
        // Las ediciones del grupo que se deja se conservan
        if (editando())
            copiaGrupos();
        muestraNodo(actual);
    });

    // Data access uses the session's configuration and data connections with their transactions.
    m_datos = std::make_unique<DatosSeguridad>(m_s.fbConfig, m_s.fbConfigTrans, m_s.fbDatabase, m_s.fbViewTrans);
}

TfModSeguridad::~TfModSeguridad() = default;

bool TfModSeguridad::editando() const
{
    // Edit mode is marked only by Guardar being enabled.
    return bGuardar->isEnabled();
}

void TfModSeguridad::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // FormShow runs once, on the first show, so the connection and the tree are loaded when the
    // dialog appears, not when it is built or shown again.
    if (!m_mostrada) {
        m_mostrada = true;
        FormShow();
    }
}

bool TfModSeguridad::conectaConfig()
{
    // Connects only when not already connected; a failed connection returns false before any
    // transaction is started.
    if (!m_s.fbConfig.conectada() && !ConectaConAviso(m_s.fbConfig, &m_s.fbUpdateTrans))
        return false;
    try {
        // A Firebird error while starting the transaction is shown and reported as false.
        m_s.fbConfigTrans.inicia();
    } catch (const ErrorFb &e) {
        Mensaje(S("No fue posible abrir la base de configuración del ERP.\r") + e.texto(), TituloAviso(), MsjError);
        return false;
    }
    return true;
}

void TfModSeguridad::FormShow()
{
    // The access mask is read before connecting, so it is set even when the connection fails.
    Acceso = PermisoModulo(m_s, 2);
    if (!conectaConfig())
        return;
    construyeArbol();
}

void TfModSeguridad::construyeArbol()
{
    m_construyendo = true;
    tvMenus->clear();
    try {
        const QList<NodoMenu> arbol = ArbolMenus(m_datos->Grupos());
        // std::function lets the lambda call itself: each node becomes an item with its key, and
        // its children are built the same way.
        std::function<QTreeWidgetItem *(const NodoMenu &)> item = [&](const NodoMenu &n) {
            auto *i = new QTreeWidgetItem(QStringList{n.nombre});
            i->setData(0, kRolClave, n.clave);
            for (const NodoMenu &h : n.hijos)
                i->addChild(item(h));
            return i;
        };
        for (const NodoMenu &n : arbol)
            tvMenus->addTopLevelItem(item(n));
        tvMenus->expandAll();
    } catch (const ErrorFb &e) {
        Mensaje(S("No fue posible leer los grupos del menú.\r") + e.texto(), TituloAviso(), MsjError);
    }
    m_construyendo = false;
    // Selecting the first item after the flag is cleared fires currentItemChanged, which shows
    // that group's modules; an empty tree clears the panel directly.
    if (tvMenus->topLevelItemCount() > 0)
        tvMenus->setCurrentItem(tvMenus->topLevelItem(0));
    else
        muestraNodo(nullptr);
}

void TfModSeguridad::muestraNodo(QTreeWidgetItem *nodo)
{
    // m_visibles counts the boxes used for this node; posicion is the y of the next box, starting
    // 4 px down.
    m_visibles = 0;
    int posicion = 4;
    bool conBotones = false;
    // Boxes are enabled only in edit mode and with the permission bit.
    const bool habilitar = editando() && (Acceso & kModificarPermisos);
    if (nodo) {
        QList<ModuloMenu> modulos;
        try {
            modulos = m_datos->Modulos(nodo->data(0, kRolClave).toInt());
        } catch (const ErrorFb &e) {
            // After this error the list is empty, so every box is hidden and the title is cleared.
            Mensaje(S("No fue posible leer los módulos del grupo.\r") + e.texto(), TituloAviso(), MsjError);
        }
        // Box width follows the viewport less a margin, with at least 300 px.
        const int ancho = qMax(300, sbModulos->viewport()->width() - 12);
        for (const ModuloMenu &m : modulos) {
            // Un grupo de casillas por módulo, creado la primera vez que hace falta
            if (m_visibles == m_grupos.size()) {
                auto *g = new QGroupBox(m_caja);
                QFont f = g->font();
                f.setBold(true);
                g->setFont(f);
                new QVBoxLayout(g);
                m_grupos.append(g);
            }
            QGroupBox *g = m_grupos[m_visibles++];
            // The tag stored on the box is how copiaGrupos, pintaGrupos and grupoModulo map it
            // back to Valor.
            g->setProperty("Tag", m.tag);
            g->setTitle(m.titulo);
            // Casillas nuevas para los botones del módulo
            for (QCheckBox *c : g->findChildren<QCheckBox *>(Qt::FindDirectChildrenOnly))
                delete c;
            // Only tags 1 to kMaxModuloEditor index Valor; any other tag shows every box
            // unchecked.
            const quint32 valor = m.tag >= 1 && m.tag <= kMaxModuloEditor ? Valor[std::size_t(m.tag)] : 0;
            for (int i = 0; i < m.botones.size(); ++i) {
                auto *c = new QCheckBox(m.botones[i], g);
                QFont fc = c->font();
                fc.setBold(false);
                c->setFont(fc);
                // Button i is bit i, and only the first 32 can be checked; e.g. a mask of 5
                // (binary 101) checks buttons 0 and 2.
                c->setChecked(i < 32 && (valor >> i) & 1u);
                g->layout()->addWidget(c);
                const int tag = m.tag;
                // Each click records the module tag in ListModified, so Guardar knows which
                // modules changed.
                connect(c, &QCheckBox::clicked, this, [this, tag] { ListModified.insert(tag); });
            }
            const int alto = AltoGrupo(int(m.botones.size()));
            if (alto > 0)
                conBotones = true;
            // Each box is at least 22 px tall, with 10 px between boxes; e.g. a module with 3
            // buttons is 75 px tall, so the next box starts 85 px lower.
            g->setGeometry(4, posicion, ancho, qMax(alto, 22));
            g->setEnabled(habilitar);
            g->show();
            posicion += qMax(alto, 22) + 10;
        }
    }
    // Boxes left over from a node with more modules are hidden, not deleted, and reused later.
    for (int i = m_visibles; i < m_grupos.size(); ++i)
        m_grupos[i]->hide();
    // The container height is the final posicion, so the scroll area covers every box.
    m_caja->resize(qMax(300, sbModulos->viewport()->width() - 4), posicion);

    QString titulo;
    // A title is shown only when some module has buttons; for a nested node it adds the root's
    // name, unless the root has the same text.
    if (nodo && conBotones) {
        QTreeWidgetItem *raiz = nodo;
        while (raiz->parent())
            raiz = raiz->parent();
        titulo = nodo->text(0);
        if (raiz != nodo && raiz->text(0) != nodo->text(0))
            titulo += S(" - ") + raiz->text(0);
    }
    lTitulo->setText(titulo);
}

QList<QGroupBox *> TfModSeguridad::gruposVisibles() const
{
    // Only the first m_visibles boxes belong to the current node; the rest are hidden leftovers.
    return m_grupos.mid(0, m_visibles);
}

QGroupBox *TfModSeguridad::grupoModulo(int modulo) const
{
    // First visible box with that module tag, or null when there is none.
    for (QGroupBox *g : gruposVisibles())
        if (g->property("Tag").toInt() == modulo)
            return g;
    return nullptr;
}

void TfModSeguridad::copiaGrupos()
{
    for (QGroupBox *g : gruposVisibles()) {
        const int tag = g->property("Tag").toInt();
        // Tags outside Valor's range are skipped.
        if (tag < 1 || tag > kMaxModuloEditor)
            continue;
        const auto casillas = g->findChildren<QCheckBox *>(Qt::FindDirectChildrenOnly);
        // Sólo los bits de las casillas: nada por encima del último botón
        quint32 v = 0;
        for (int i = 0; i < casillas.size() && i < 32; ++i)
            if (casillas[i]->isChecked())
                v |= 1u << i;
        // The mask is overwritten, not merged, so a box unchecked here clears its bit.
        Valor[std::size_t(tag)] = v;
    }
}

void TfModSeguridad::pintaGrupos()
{
    for (QGroupBox *g : gruposVisibles()) {
        const int tag = g->property("Tag").toInt();
        const quint32 v = tag >= 1 && tag <= kMaxModuloEditor ? Valor[std::size_t(tag)] : 0;
        const auto casillas = g->findChildren<QCheckBox *>(Qt::FindDirectChildrenOnly);
        // Boxes past the 32nd are always unchecked.
        for (int i = 0; i < casillas.size(); ++i)
            casillas[i]->setChecked(i < 32 && (v >> i) & 1u);
    }
}

void TfModSeguridad::bUsuarioClick()
{
    try {
        // Users are read once per dialog and cached; if the connection fails, the picker shows
        // what is cached, which is empty the first time.
        if (!m_usuariosLeidos && (m_s.fbConfig.conectada() || conectaConfig())) {
            m_usuarios = m_datos->Usuarios();
            m_usuariosLeidos = true;
        }
    } catch (const ErrorFb &e) {
        Mensaje(S("No fue posible leer la lista de usuarios.\r") + e.texto(), TituloAviso(), MsjError);
        return;
    }
    TfListaUsuarios lista(m_usuarios, this);
    if (EjecutaDialogo(lista) != QDialog::Accepted || lista.elegido().isEmpty())
        return;
    // Rebuilds the tree when it is empty, e.g. after a failed first load.
    if (tvMenus->topLevelItemCount() == 0)
        construyeArbol();
    CveEmp = lista.elegido();
    vUsuario->setText(CveEmp);
    cargaUsuario();
    bModificar->setEnabled(Acceso & kModificarPermisos);
}

void TfModSeguridad::cargaUsuario()
{
    CursorEspera cursor;
    try {
        // On a read error Valor is cleared, so the boxes show no permissions rather than those of
        // the previous user.
        Valor = m_datos->Accesos(CveEmp);
    } catch (const ErrorFb &e) {
        Valor = {};
        Mensaje(S("No fue posible leer los permisos del usuario.\r") + e.texto(), TituloAviso(), MsjError);
    }
    pintaGrupos();
    // Loading a user discards any earlier change marks.
    ListModified.clear();
}

void TfModSeguridad::bModificarClick()
{
    // Entering edit mode blocks changing the user until Guardar or Cancelar.
    bUsuario->setEnabled(false);
    bModificar->setEnabled(false);
    bGuardar->setEnabled(true);
    bCancelar->setEnabled(true);
    const bool habilitar = Acceso & kModificarPermisos;
    for (QGroupBox *g : gruposVisibles())
        g->setEnabled(habilitar);
    ListModified.clear();
    // Copy that Cancelar restores.
    ValorCopia = Valor;
}

void TfModSeguridad::modoVista()
{
    bUsuario->setEnabled(true);
    // Modificar needs a chosen user and the permission bit.
    bModificar->setEnabled(!CveEmp.isEmpty() && (Acceso & kModificarPermisos));
    bGuardar->setEnabled(false);
    bCancelar->setEnabled(false);
    for (QGroupBox *g : gruposVisibles())
        g->setEnabled(false);
    ListModified.clear();
}

void TfModSeguridad::bCancelarClick()
{
    // Restoring the copy discards changes in every group, including those copied into Valor on
    // group switches.
    Valor = ValorCopia;
    modoVista();
    pintaGrupos();
}

void TfModSeguridad::bGuardarClick()
{
    // The visible boxes are copied first, because until now only group switches have copied them
    // into Valor.
    copiaGrupos();
    try {
        CursorEspera cursor;
        m_datos->Guarda(CveEmp, Valor, ListModified, trasSentencia);
    } catch (const std::exception &e) {
        // Nada quedó guardado; la edición sigue para reintentar o cancelar
        const auto *fb = dynamic_cast<const ErrorFb *>(&e);
        Mensaje(S("No fue posible guardar los permisos: ") + (fb ? fb->texto() : QString::fromUtf8(e.what())),
                TituloAviso(), MsjError);
        return;
    }
    // View mode is entered only after a successful save; then the current session's permissions
    // are read again.
    modoVista();
    try {
        RefrescaPermisos(m_s);
    } catch (const ErrorFb &e) {
        Mensaje(S("Los permisos se guardaron, pero no fue posible volver a leer los del usuario actual.\r") +
                    e.texto(),
                TituloAviso(), MsjError);
    }
}

void EjecutaModSeguridad(Sesion &sesion, QWidget *padre)
{
    // Runs the dialog modally; it is destroyed when this returns.
    TfModSeguridad ventana(sesion, padre);
    EjecutaDialogo(ventana);
}
