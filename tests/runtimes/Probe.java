import java.lang.reflect.Method;
import java.nio.file.Files;
import java.nio.file.Paths;

/**
 * Started by a launcher as "Probe REPORT EXIT [args...]": writes how it runs
 * (its arguments, java.home, java.version, the property tavo.exedir and the
 * program of its process) as ASCII JSON into REPORT, then exits with EXIT.
 * Compiled for Java 8, so that every runtime runs it.
 */
public final class Probe {
    public static void main(String[] args) throws Exception {
        StringBuilder json = new StringBuilder("{\"args\": [");
        for (int i = 2; i < args.length; ++i) {
            json.append(i > 2 ? ", " : "").append(quote(args[i]));
        }
        json.append("], \"javaHome\": ").append(quote(System.getProperty("java.home")));
        json.append(", \"javaVersion\": ").append(quote(System.getProperty("java.version")));
        json.append(", \"exedir\": ").append(quote(System.getProperty("tavo.exedir")));
        json.append(", \"command\": ").append(quote(command())).append("}\n");
        Files.write(Paths.get(args[0]), json.toString().getBytes("US-ASCII"));
        System.exit(Integer.parseInt(args[1]));
    }

    /** The program of this process (Java 9 and later), or null. */
    private static String command() {
        try {
            Class<?> handles = Class.forName("java.lang.ProcessHandle");
            Object current = handles.getMethod("current").invoke(null);
            Object info = handles.getMethod("info").invoke(current);
            Method command = Class.forName("java.lang.ProcessHandle$Info").getMethod("command");
            Object program = command.invoke(info);
            return (String) java.util.Optional.class.getMethod("orElse", Object.class)
                .invoke(program, (Object) null);
        } catch (ReflectiveOperationException | RuntimeException e) {
            return null;
        }
    }

    private static String quote(String text) {
        if (text == null) return "null";
        StringBuilder quoted = new StringBuilder("\"");
        for (char c : text.toCharArray()) {
            if (c == '"' || c == '\\') {
                quoted.append('\\').append(c);
            } else if (c < 0x20 || c > 0x7e) {
                quoted.append(String.format("\\u%04x", (int) c));
            } else {
                quoted.append(c);
            }
        }
        return quoted.append('"').toString();
    }
}
