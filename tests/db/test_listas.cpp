// Listas de selección (una o varias) y la búsqueda por palabras, sin base de datos
#include "ImprimeQt.h"

#include "common/BuscaPalabras.h"
#include "common/Dialogos.h"
#include "db/Lista.h"
#include "db/ListaCh.h"
#include "db/ListaChP.h"
#include "db/MemTable.h"

#include <QAction>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Converts UTF-8 literals so that accented words in test data reach Qt intact.
QString S(const char *t)
{
    return QString::fromUtf8(t);
}

// Tabla de artículos como la de la búsqueda de etiquetas: el campo de la casilla NO es el segundo
void llenaArticulos(MemTable &t)
{
    t.agregaCampo(S("id"), TipoCampo::Entero);
    t.agregaCampo(S("Clave"), TipoCampo::Texto, 20);
    t.agregaCampo(S("Nombre"), TipoCampo::Texto, 100);
    t.agregaCampo(S("Activo"), TipoCampo::Booleano);
    t.abre();
    // Search outcomes over these rows by name: "caja roja" matches only A1 and A2. "caja" alone
    // matches A1, A2 and A3, but not A6, whose "Cajón" does not contain CAJA. A4 is the only row
    // with "roja" twice.
    const char *filas[][2] = {
        {"A1", "Caja roja grande"},   {"A2", "Roja caja chica"},  {"A3", "Caja azul"},
        {"A4", "Pintura roja y roja"}, {"A5", "Tornillo"},          {"A6", "Cajón rojo"},
    };
    // Id is a plain integer field here, so the ids are set by hand starting at 1.
    int id = 1;
    for (const auto &f : filas) {
        t.agrega();
        t.asigna(S("id"), id++);
        t.asigna(S("Clave"), S(f[0]));
        t.asigna(S("Nombre"), S(f[1]));
        // Every row starts unmarked, so marcados afterwards shows only what a dialog set.
        t.asigna(S("Activo"), false);
        t.graba();
    }
}

// Reads by view position, so the result follows any filter or order active on the table.
QStringList valores(MemTable &t, const char *campo)
{
    QStringList r;
    for (int i = 0; i < t.cantidad(); ++i)
        r << t.valorEn(i, S(campo)).toString();
    return r;
}

// Keys of the rows whose Activo is true, sorted so the check does not depend on the dialog's row
// order.
QStringList marcados(MemTable &t)
{
    QStringList r;
    for (int i = 0; i < t.cantidad(); ++i)
        if (t.valorEn(i, S("Activo")).toBool())
            r << t.valorEn(i, S("Clave")).toString();
    r.sort();
    return r;
}

// ListaColumnas() is the list the list dialogs read their columns from. Clearing it first keeps an
// earlier test's columns from carrying over.
void ColumnasDeEtiquetas()
{
    ListaColumnas().clear();
    ListaColumnas() << S("Activo,,Activo,50") << S("Clave,,Clave,100") << S("Nombre,,Nombre,450");
}

} // namespace

// ColumnaLista::lee parses campo,busqueda,opcion,ancho. An empty busqueda defaults to campo, and
// "-" leaves it empty. An empty opcion defaults to campo, and titulo is opcion without '&'. An
// empty width or 0 becomes 100, and a negative width becomes 0. Fewer than four parts or a
// non-numeric width throw.
TEST(Listas, DescripcionDeColumnas)
{
    struct
    {
        const char *texto;
        const char *campo, *busqueda, *opcion, *titulo;
        int ancho;
    } casos[] = {
        {"nombre,,&Nombre,400", "nombre", "nombre", "&Nombre", "Nombre", 400},
        {"Clave,-,Clave,", "Clave", "", "Clave", "Clave", 100},
        {"Clave,CLAVE_BUSCA,&Clave,0", "Clave", "CLAVE_BUSCA", "&Clave", "Clave", 100},
        {"id,-,,-1", "id", "", "id", "id", 0},
        {"Nombre,,,250", "Nombre", "Nombre", "Nombre", "Nombre", 250},
    };
    for (const auto &c : casos) {
        // SCOPED_TRACE tags every failure in the loop with the input text.
        SCOPED_TRACE(c.texto);
        const ColumnaLista l = ColumnaLista::lee(S(c.texto));
        EXPECT_EQ(l.campo, S(c.campo));
        EXPECT_EQ(l.campoBusqueda, S(c.busqueda));
        EXPECT_EQ(l.opcion, S(c.opcion));
        EXPECT_EQ(l.titulo, S(c.titulo));
        EXPECT_EQ(l.ancho, c.ancho);
    }
    EXPECT_THROW(ColumnaLista::lee(S("nombre,,Nombre")), std::invalid_argument);
    EXPECT_THROW(ColumnaLista::lee(S("nombre,,Nombre,ancho")), std::invalid_argument);
}

// Every word must appear in any order, and each occurrence serves only one word, so a repeated
// word needs repeated occurrences. Matching ignores case, including Ñ, and an empty search matches
// everything.
TEST(Listas, BusquedaPorPalabras)
{
    struct
    {
        const char *buscado, *valor;
        bool coincide;
    } casos[] = {
        {"caja roja", "Caja roja grande", true},
        {"roja caja", "Caja roja grande", true}, // cualquier orden
        {"caja azul", "Caja roja grande", false},
        {"roja roja", "Pintura roja y roja", true}, // dos veces, dos apariciones
        {"roja roja", "Caja roja grande", false},
        {"", "lo que sea", true},
        {"  caja   roja ", "Caja roja", true}, // palabras vacías ignoradas
        {"x bc", "abxcd", false},              // quitar la X no une "b" con "c"
        {"ñandú", "LLAVE ÑANDÚ", true},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(std::string(c.buscado) + " / " + c.valor);
        EXPECT_EQ(BuscaPalabras(S(c.buscado)).coincide(S(c.valor)), c.coincide);
    }
    // palabras() returns the words uppercased, with the empty pieces left by repeated spaces
    // dropped.
    EXPECT_EQ(BuscaPalabras(S(" a  b ")).palabras(), (QStringList{S("A"), S("B")}));

    // Resaltado: la segunda "roja" va a la siguiente aparición
    using T = BuscaPalabras::Tramo;
    // tramos gives one (start, length) pair per word, in the words' order. In "Pintura roja y
    // roja", the first "roja" takes position 8 and the second the next occurrence, at 15. In the
    // "ro caja" case the spans come out as "ro" at 5 and then "caja" at 0, not sorted by position.
    EXPECT_EQ(BuscaPalabras(S("roja roja")).tramos(S("Pintura roja y roja")), (QList<T>{{8, 4}, {15, 4}}));
    // A word that is not found gives no spans at all.
    EXPECT_EQ(BuscaPalabras(S("caja")).tramos(S("Sin nada")), QList<T>{});
    EXPECT_EQ(BuscaPalabras(S("ro caja")).tramos(S("Caja roja")), (QList<T>{{5, 2}, {0, 4}}));
}

// For each column description, ListaSimple opens TFLista, and the scripted handler records width,
// options, header and search visibility, then cancels. A cancel makes ListaSimple return 2.
TEST(Listas, AnchoYOpcionesDeLaListaSimple)
{
    MemTable t(S("usuarios"));
    t.agregaCampo(S("nombre"), TipoCampo::Texto, 30);
    t.abre();
    struct
    {
        QStringList columnas;
        int ancho;
        QStringList opciones;
    } casos[] = {
        {{S("nombre,,&Nombre,400")}, 446, {S("&Nombre")}},
        {{S("nombre,,Nombre,100")}, 360, {S("Nombre")}},
        {{S("nombre,-,Nombre,300")}, 360, {}},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.columnas.join(QLatin1Char('|')).toStdString());
        ListaColumnas() = c.columnas;
        // Each iteration registers its own handler, so it answers exactly the one dialog that
        // ListaSimple opens in that iteration.
        GuionDialogos guion;
        int ancho = 0;
        QStringList opciones, titulos;
        bool buscaVisible = false;
        guion.agrega<TFLista>([&](TFLista &d) {
            d.show();
            ancho = d.anchoDialogo();
            for (auto *r : d.rgBusqueda->findChildren<QRadioButton *>())
                opciones << r->text();
            titulos << d.Grid->model()->headerData(0, Qt::Horizontal).toString();
            buscaVisible = d.vBusca->isVisible();
            return int(QDialog::Rejected);
        });
        EXPECT_EQ(ListaSimple(t, S("Lista de usuarios")), 2);
        EXPECT_EQ(ancho, c.ancho);
        EXPECT_EQ(opciones, c.opciones);
        EXPECT_EQ(titulos, QStringList{S("Nombre")});
        EXPECT_EQ(buscaVisible, !c.opciones.isEmpty());
    }
    // Sin descripciones de columna no se muestra nada
    ListaColumnas().clear();
    GuionDialogos guion;
    EXPECT_EQ(ListaSimple(t, S("Lista de usuarios")), 2);
    EXPECT_EQ(guion.ejecutados(), 0);
}

// Typing words filters the dialog's copy of the rows and highlights matches only in the search
// column. An empty result disables Aceptar. Accepting leaves the caller's table on the chosen row,
// unfiltered.
TEST(Listas, ListaSimpleFiltraYDejaElegido)
{
    MemTable t(S("arts"));
    llenaArticulos(t);
    ListaColumnas() = QStringList{S("Clave,,&Clave,100"), S("Nombre,,&Nombre,300")};
    GuionDialogos guion;
    QStringList vistos;
    bool aceptarSinNada = true;
    QString campo;
    guion.agrega<TFLista>([&](TFLista &d) {
        d.show();
        campo = d.CurrentField; // dos opciones: la segunda
        // "caja roja" narrows the view to A1 and A2, which vistos records.
        QTest::keyClicks(d.vBusca, QStringLiteral("caja roja"));
        vistos = valores(d.tabla(), "Clave");
        // Las palabras se pintan con el fondo amarillo claro en la columna de búsqueda
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&d));
        const QImage img = d.Grid->viewport()->grab().toImage();
        // Column 1 is Nombre, the current search field, so its pixel range is the only place the
        // highlight may show.
        const int x0 = d.Grid->columnViewportPosition(1), x1 = x0 + d.Grid->columnWidth(1);
        int amarillos = 0, fuera = 0;
        // Every pixel that exactly matches the highlight colour is counted as inside or outside
        // the search column. More than 50 inside proves real painting, and none outside proves no
        // leak into the Clave column.
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (img.pixelColor(x, y) == ColorResaltado())
                    ++((x >= x0 && x < x1) ? amarillos : fuera);
        EXPECT_GT(amarillos, 50);
        EXPECT_EQ(fuera, 0);
        // " zzz" adds a word that no row has, leaving the view empty, and Aceptar's state is read
        // at that point.
        QTest::keyClicks(d.vBusca, QStringLiteral(" zzz"));
        aceptarSinNada = d.bAceptar->isEnabled();
        d.vBusca->clear();
        EXPECT_EQ(d.tabla().cantidad(), 6); // sin texto, todo otra vez
        QTest::keyClicks(d.vBusca, QStringLiteral("caja"));
        // Home goes to the first filtered row and Down to the second. These key presses go to the
        // search box, not the grid.
        QTest::keyClick(d.vBusca, Qt::Key_Home);
        QTest::keyClick(d.vBusca, Qt::Key_Down);
        EXPECT_TRUE(d.bAceptar->isEnabled());
        return int(QDialog::Accepted);
    });
    EXPECT_EQ(ListaSimple(t, S("Lista")), 1);
    EXPECT_EQ(campo, S("Nombre"));
    vistos.sort();
    EXPECT_EQ(vistos, (QStringList{S("A1"), S("A2")}));
    EXPECT_FALSE(aceptarSinNada);
    // Ordenada por nombre, "caja": Caja azul, Caja roja grande, Roja caja chica; abajo uno = la segunda
    EXPECT_EQ(t.texto(S("Clave")), S("A1"));
    EXPECT_EQ(t.cantidad(), 6); // el filtro se quitó
    EXPECT_FALSE(t.filtrada());
}

// A checkbox list where the marked field is not the second one. "Select all" and "invert" act only
// on visible rows, a hidden mark survives later filtering, and the grid's checkbox column writes
// marks too.
TEST(Listas, MarcasDeLaBusquedaDeEtiquetas)
{
    MemTable t(S("mArts"));
    llenaArticulos(t);
    ColumnasDeEtiquetas();
    GuionDialogos guion;
    QString campo;
    QStringList columnas;
    int visiblesCaja = 0;
    guion.agrega<TFListaCh>([&](TFListaCh &d) {
        d.show();
        campo = d.CurrentField;
        for (int c = 0; c < d.Grid->model()->columnCount(); ++c)
            columnas << d.Grid->model()->headerData(c, Qt::Horizontal).toString();
        // Clic en la casilla del primer renglón visible con "caja"
        QTest::keyClicks(d.vBusca, QStringLiteral("caja"));
        visiblesCaja = d.tabla().cantidad();
        // Marks A1, A2 and A3, the only rows visible under "caja".
        d.aSeleccionarTodo->trigger(); // las tres cajas visibles
        QTest::keyClicks(d.vBusca, QStringLiteral(" azul"));
        // Under "caja azul" only A3 is visible, so inverting unmarks just A3 and keeps the hidden
        // marks on A1 and A2.
        d.aInvertirSeleccion->trigger(); // quita "Caja azul"
        EXPECT_TRUE(d.bAceptar->isEnabled());
        QTest::keyClicks(d.vBusca, QStringLiteral(" nada"));
        EXPECT_TRUE(d.bAceptar->isEnabled()); // en la de marcas sigue habilitado
        d.vBusca->clear();
        // La casilla también se marca desde la rejilla (columna 0 editable)
        const QModelIndex i = d.Grid->model()->index(5, 0); // ordenada por nombre: "Tornillo" al final
        // Row 5 of the unfiltered name order is A5, so the final marks are A1, A2 and A5.
        EXPECT_TRUE(d.Grid->model()->setData(i, Qt::Checked, Qt::CheckStateRole));
        return int(QDialog::Accepted);
    });
    EXPECT_EQ(ListaMarcas(t, S("Lista de artículos"), {}, 0, -1, true), 1);
    EXPECT_EQ(campo, S("Nombre"));
    // The grid shows the columns in ListaColumnas order. The id field is left out, even though it
    // comes first in the table.
    EXPECT_EQ(columnas, (QStringList{S("Activo"), S("Clave"), S("Nombre")}));
    EXPECT_EQ(visiblesCaja, 3); // "Cajón" no contiene CAJA
    EXPECT_EQ(t.cantidad(), 6);
    EXPECT_EQ(marcados(t), (QStringList{S("A1"), S("A2"), S("A5")}));
}

// Each call starts with no marks. A cancel discards marks made in the dialog, while an accept
// hands them back to the caller until the next call.
TEST(Listas, LasMarcasNoSobrevivenACancelarNiAOtraLlamada)
{
    MemTable t(S("mArticulos"));
    llenaArticulos(t);
    ColumnasDeEtiquetas();
    {
        GuionDialogos guion;
        guion.agrega<TFListaChP>([&](TFListaChP &d) {
            d.show();
            d.aSeleccionarTodo->trigger();
            // The dialog's table has all six rows marked at this point, but the caller must see
            // none after the cancel.
            EXPECT_EQ(marcados(d.tabla()).size(), 6);
            return int(QDialog::Rejected);
        });
        EXPECT_EQ(ListaMarcasP(t, S("Lista de artículos")), 2);
        EXPECT_EQ(marcados(t), QStringList{});
    }
    {
        // Aceptar con marcas: el llamador las ve; la llamada siguiente empieza sin ellas
        GuionDialogos guion;
        guion.agrega<TFListaChP>([&](TFListaChP &d) {
            d.show();
            // Only A5 is visible under "tornillo", so "select all" marks just that row.
            QTest::keyClicks(d.vBusca, QStringLiteral("tornillo"));
            d.aSeleccionarTodo->trigger();
            return int(QDialog::Accepted);
        });
        EXPECT_EQ(ListaMarcasP(t, S("Lista de artículos")), 1);
        EXPECT_EQ(marcados(t), QStringList{S("A5")});
    }
    {
        GuionDialogos guion;
        QStringList alAbrir;
        guion.agrega<TFListaChP>([&](TFListaChP &d) {
            // Read before show, this captures the marks the dialog received on opening. The A5
            // mark from the previous call must not be among them.
            alAbrir = marcados(d.tabla());
            d.show();
            d.aBorrarSeleccion->trigger();
            return int(QDialog::Accepted);
        });
        EXPECT_EQ(ListaMarcasP(t, S("Lista de artículos")), 1);
        EXPECT_EQ(alAbrir, QStringList{});
    }
}

// With 40 rows, the keys pressed in the search box move the table's current row. Home, Down,
// PageDown, Up, End and PageUp give 0, 1, 15, 14, 39 and 25, so a page here is 14 rows. A double
// click then accepts.
TEST(Listas, TeclasDeLaCajaDeBusqueda)
{
    MemTable t(S("muchos"));
    t.agregaCampo(S("nombre"), TipoCampo::Texto, 30);
    t.abre();
    for (int i = 0; i < 40; ++i) {
        t.agrega();
        // Two-digit zero padding makes text order match numeric order, so "Usuario 03" sits at
        // view row 3.
        t.asigna(S("nombre"), S("Usuario %1").arg(i, 2, 10, QLatin1Char('0')));
        t.graba();
    }
    ListaColumnas() = QStringList{S("nombre,,&Nombre,400")};
    GuionDialogos guion;
    QList<int> filas;
    guion.agrega<TFLista>([&](TFLista &d) {
        d.show();
        const auto tecla = [&](Qt::Key k) {
            QTest::keyClick(d.vBusca, k);
            // recno is read after each key, showing the dialog moves the underlying table itself.
            filas << d.tabla().recno();
        };
        tecla(Qt::Key_Home);
        tecla(Qt::Key_Down);
        tecla(Qt::Key_PageDown);
        tecla(Qt::Key_Up);
        tecla(Qt::Key_End);
        tecla(Qt::Key_PageUp);
        // Doble clic acepta
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&d));
        // Scrolling to the top keeps row 3's rectangle inside the viewport so the clicks land on
        // it.
        d.Grid->scrollToTop();
        const QModelIndex i = d.Grid->model()->index(3, 0);
        const QRect r = d.Grid->visualRect(i);
        QTest::mouseClick(d.Grid->viewport(), Qt::LeftButton, {}, r.center());
        QTest::mouseDClick(d.Grid->viewport(), Qt::LeftButton, {}, r.center());
        // Returning d.result() hands back whatever the double click set. ListaSimple returning 1
        // then proves the double click accepted.
        return d.result();
    });
    EXPECT_EQ(ListaSimple(t, S("Lista de usuarios")), 1);
    EXPECT_EQ(filas, (QList<int>{0, 1, 15, 14, 39, 25}));
    EXPECT_EQ(t.texto(S("nombre")), S("Usuario 03"));
}
