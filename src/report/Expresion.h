#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

class FuenteDatos;

// Expresiones de las formas, como las escribe el motor antiguo dentro de [...] y en los guiones:
// aritmética (+ - * / div mod), comparaciones, and/or/not, concatenación de textos, campos
// <frxDBDataset."campo">, variables, IIF y las funciones usuales (FormatFloat, FormatDateTime,
// Trim, Copy, Pos, Length, UpperCase, LowerCase, IntToStr, FloatToStr, StrToFloat, StrToInt,
// DateToStr, TimeToStr, Round, Int, Frac, Abs, Date, Time, Now).
//   auto e = Expresion::compila("IIF(<d.\"precio\"> > 100, 'Caro', 'Barato')", resolutor, &error);
//   QVariant v = e->evalua(entorno);

// Lo que la expresión lee al evaluarse
struct EntornoExpresion
{
    int fila = -1;
    int pagina = 1;
    int totalPaginas = 1;
    int linea = 0;
    int filasDatos = -1; // registros del conjunto de la banda (para Eof); -1 fuera de una banda de datos
    QDateTime ahora = QDateTime::currentDateTime();
    // Variables del guion y propiedades de objetos ("Memo1.Text"), en minúsculas; puede ser nulo
    const QHash<QString, QVariant> *variables = nullptr;
};

class NodoExpresion;

class Expresion
{
public:
    // Liga un campo: conjunto y campo por nombre; false si no existe
    using Resolutor = std::function<bool(const QString &alias, const QString &campo, const FuenteDatos *&datos, int &indice)>;

    // Compila; nulo con 'error' en español si la expresión no se entiende
    static std::shared_ptr<Expresion> compila(const QString &texto, const Resolutor &resolutor, QString *error);

    QVariant evalua(const EntornoExpresion &e) const;
    ~Expresion();

    static constexpr int MaximaAnidacion = 32;

private:
    Expresion() = default;
    std::unique_ptr<NodoExpresion> m_raiz;
};

// Conversiones de valores de expresiones
double NumeroDe(const QVariant &v);
QString TextoDe(const QVariant &v);
bool LogicoDe(const QVariant &v);
